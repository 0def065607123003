#pragma once

// The top-level windows as EWMH and the server's stacking describe them, read in a few batched rounds
// (every request of a round is sent before any reply is read), never one round trip per window.

#include "platform/x11/XConnection.h"

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace platform::x11 {

// Atoms the window list needs, interned once per connection.
struct WindowAtoms {
    explicit WindowAtoms(Connection& c);

    xcb_atom_t clientList, clientListStacking, activeWindow, currentDesktop, wmName, utf8String, wmPid,
        supportingWmCheck, wmState, stateHidden, wmDesktop, windowType, gtkFrameExtents, wmIcon, icccmState, rootPixmap,
        esetrootPixmap, compoundText, gtkApplicationID, kdeDesktopFile;
    // _NET_WM_WINDOW_TYPE_* values.
    xcb_atom_t typeDesktop, typeDock, typeToolbar, typeMenu, typeUtility, typeSplash, typeDialog, typeDropdownMenu,
        typePopupMenu, typeTooltip, typeNotification, typeCombo, typeDnd, typeNormal;
};

struct WindowRecord {
    xcb_window_t window = 0;   // the client (managed) or the override-redirect top-level itself
    xcb_window_t topLevel = 0; // its ancestor that is a child of the root: the window manager's frame
    bool managed = false;      // in _NET_CLIENT_LIST, or a client of the root where nothing keeps that list
    bool overrideRedirect = false;
    bool viewable = false;
    bool hidden = false;
    std::optional<uint32_t> desktop;
    std::vector<xcb_atom_t> types;
    xcb_window_t transientFor = 0;
    QString title;
    QByteArray instanceName;  // WM_CLASS, first string
    QByteArray className;     // WM_CLASS, second string
    QByteArray applicationID; // _GTK_APPLICATION_ID
    QByteArray desktopFile;   // _KDE_NET_WM_DESKTOP_FILE: a desktop entry's id
    std::optional<qint64> pid;
    QRect rect;             // pixels, root coordinates: pictureRect()
    QMargins frameExtents;  // _GTK_FRAME_EXTENTS as left, top, right, bottom
    int stackPosition = -1; // index of topLevel among the root's children, bottom first
};

// A child of the root as the server stacks it.
struct TopLevel {
    xcb_window_t window = 0;
    QRect outer; // root coordinates, border included (what its Composite pixmap holds)
    uint8_t depth = 0;
    bool shown = false; // viewable and InputOutput
};

struct WindowSnapshot {
    // Managed windows in _NET_CLIENT_LIST order, then viewable override-redirect top-levels bottom first.
    std::vector<WindowRecord> windows;
    std::vector<xcb_window_t> clientStacking; // _NET_CLIENT_LIST_STACKING, bottom first
    std::vector<xcb_window_t> rootChildren;   // bottom first
    std::vector<TopLevel> topLevels;          // the same children, bottom first
    xcb_window_t activeWindow = 0;
    uint32_t currentDesktop = 0;

    const WindowRecord* find(xcb_window_t window) const;
};

enum class SnapshotDetail {
    stacking, // enough for the stacking list, the owners and the composition of a display
    full,     // also titles, classes, frames
};

// Reads the window list; `skip` (our own helper windows) is left out. An unreachable server gives an
// empty snapshot.
WindowSnapshot readWindows(Connection& c, const WindowAtoms& atoms, SnapshotDetail detail,
                           const std::vector<xcb_window_t>& skip = {});

// _GTK_FRAME_EXTENTS (left, right, top, bottom) of a window of `size`; none when missing, malformed or
// wider than the window itself.
std::optional<QMargins> frameExtents(const std::vector<uint32_t>& value, QSize size);

// The part of a window that is its picture, from its rectangle inside the X border: client-side shadows
// are cut off; an override-redirect window (a menu, a tooltip) draws its X border itself as its outline,
// so the border belongs to it, unless it claims shadows, which lie inside that border.
QRect pictureRect(QRect inside, const std::optional<QMargins>& shadows, bool overrideRedirect, int borderWidth);

// Shown to the user right now: viewable, not minimised, on the current desktop (or on all of them).
bool isOnScreen(const WindowRecord& w, uint32_t currentDesktop);
bool isDesktopWindow(const WindowRecord& w, const WindowAtoms& atoms);
bool isNormalOrDialog(const WindowRecord& w, const WindowAtoms& atoms);

// The window layer of a record, in the levels of the system this program was first written for:
//   normal, dialog, utility, splash, toolbar or untyped managed window,
//   kept above or below the others or not (_NET_WM_STATE_ABOVE, _BELOW)    0
//   dock or panel (DOCK)                                                   20
//   tooltip or notification (TOOLTIP, NOTIFICATION)                        25
//   menus (POPUP_MENU, DROPDOWN_MENU, MENU, COMBO), and override-redirect
//   windows of any other type or none                                     101 (pop-up menu level)
int windowLayer(const WindowRecord& w, const WindowAtoms& atoms);
inline constexpr int popUpMenuWindowLevel = 101;

// Viewable windows front to back (desktop windows left out): for each child of the root from the top,
// the managed clients it frames that are on screen, or the override-redirect window itself.
std::vector<xcb_window_t> onScreenFrontToBack(const WindowSnapshot& s, const WindowAtoms& atoms);

} // namespace platform::x11
