#include "platform/x11/X11NoteWindows.h"

#include "platform/x11/XConnection.h"

#include <QWidget>

namespace platform::x11 {

void X11NoteWindows::markAsNotification(QWidget* window)
{
    // Creates the X window without mapping it; the window manager reads both marks at the first map.
    const auto id = xcb_window_t(window->winId());
    xcb_connection_t* c = requests_.get();
    const auto atoms = requests_.atoms(
        {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_DESKTOP"});
    if (!id || atoms.size() != 4 || atoms[0] == XCB_ATOM_NONE || atoms[3] == XCB_ATOM_NONE)
        return;
    const xcb_atom_t types[] = {atoms[1], atoms[2]};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms[0], XCB_ATOM_ATOM, 32, 2, types);
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms[3], XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // A round trip: both are in place before Qt's own connection maps the window.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace platform::x11
