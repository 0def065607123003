/*
 * Asks the window manager, through EWMH messages and properties, to raise and activate the
 * program's own panels and to return activation to the window used before. follow() hears of
 * activations from desktop_ and keeps the latest foreign window in lastForeign_; activate() moves
 * it to cameFrom_, and handBack() uses that up. Messages and state changes go out on Qt's
 * connection, while atoms and the attributes query use requests_. An activation is only a request:
 * its callback waits until follow() sees the window become active.
 */
#include "platform/x11/X11PanelWindows.h"

#include "platform/x11/QtConnection.h"
#include "platform/x11/X11PasteTargetSystem.h"
#include "platform/x11/XConnection.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>

namespace platform::x11 {

namespace {

// Where a client message says its request comes from.
enum class Source : uint32_t { application = 1, pager = 2 };

constexpr uint32_t stateRemove = 0, stateAdd = 1;

// A window manager listens on the root with these two masks, so the message goes there and names
// the window it concerns in its own field. Nothing comes back: a request that is refused looks the
// same here as one that is granted.
void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace

X11PanelWindows::X11PanelWindows(Connection& requests, X11PasteTargetSystem& desktop)
    : requests_(requests), desktop_(desktop)
{
    // Connected without a context object, so Qt does not drop the connection when this object
    // goes; the destructor has to.
    following_ = QObject::connect(
        &desktop_, &X11PasteTargetSystem::windowActivated,
        [this](quint32 window, std::optional<qint64> processID) { follow(window, processID); });
    // The signal tells only of later changes, so the window active right now is taken in by hand.
    if (const auto active = desktop_.activeWindow())
        follow(*active, desktop_.processOf(*active));
}

X11PanelWindows::~X11PanelWindows()
{
    QObject::disconnect(following_);
}

void X11PanelWindows::follow(quint32 window, std::optional<qint64> processID)
{
    // The callback is moved out and activating_ cleared before the call, so a callback that calls
    // activate() again does not have its new request wiped.
    if (activating_ && window == activating_) {
        activating_ = 0;
        if (const std::function<void()> activated = std::exchange(activated_, {}))
            activated();
    }
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none.
    for (const QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == WId(window))
            return;
    // An unknown process counts as foreign here, but handBack() will not match it to a process ID.
    if (processID != desktop_.ownProcessID())
        lastForeign_ = Foreign{window, processID};
}

void X11PanelWindows::setAbove(QWidget* window, bool above)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = requests_.atom("_NET_WM_STATE");
    const xcb_atom_t aboveAtom = requests_.atom("_NET_WM_STATE_ABOVE");
    if (!id || !state || !aboveAtom)
        return;
    if (window->isVisible()) {
        // The window manager owns the state of a mapped window: ask it.
        sendToRoot(c, requests_.root(), id, state,
                   {above ? stateAdd : stateRemove, aboveAtom, 0, uint32_t(Source::application), 0});
        return;
    }
    // Before the map the window manager reads the state from the window; it drops it at every unmap.
    std::vector<uint32_t> states = readCardinals(propertyReply(c, requestProperty(c, id, state, 64)).get());
    // Taken out first in either case, so raising twice leaves one entry; the other states read
    // from the window are written back with it.
    std::erase(states, aboveAtom);
    if (above)
        states.push_back(aboveAtom);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    xcb_flush(c);
}

// With the user in window A, activating panel P moves A to cameFrom_ and empties lastForeign_. If
// P then activates panel Q, lastForeign_ is still empty and cameFrom_ stays A.
void X11PanelWindows::activate(QWidget* window, quint32 timestamp, std::function<void()> activated)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    // Activating again from one of our own windows keeps the window the user came from.
    if (lastForeign_)
        cameFrom_ = std::exchange(lastForeign_, std::nullopt);
    // One request is tracked at a time: a second call before the first is confirmed replaces both
    // window and callback, and the first callback is not run.
    activating_ = id;
    activated_ = std::move(activated);
    sendToRoot(c, requests_.root(), id, requests_.atom("_NET_ACTIVE_WINDOW"),
               {uint32_t(Source::application), timestamp, XCB_WINDOW_NONE, 0, 0});
}

bool X11PanelWindows::handBack(qint64 processID)
{
    // Used up even when this call fails, so a second call without a new activate() goes by the
    // process's front window.
    const std::optional<Foreign> cameFrom = std::exchange(cameFrom_, std::nullopt);
    if (!desktop_.isRunning(processID))
        return false;
    std::optional<quint32> target;
    if (cameFrom && cameFrom->processID == processID) {
        xcb_connection_t* r = requests_.get();
        // The window may have been unmapped or destroyed meanwhile; then it is not viewable or
        // there is no reply, and the front window lookup below takes over.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(r, xcb_get_window_attributes(r, cameFrom->window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            target = cameFrom->window;
    }
    if (!target)
        target = desktop_.frontWindowNumber(processID);
    xcb_connection_t* c = qtConnection();
    if (!target || !c)
        return false;
    // On the user's behalf (the key that closed our panel), as a task bar would.
    sendToRoot(c, requests_.root(), *target, requests_.atom("_NET_ACTIVE_WINDOW"),
               {uint32_t(Source::pager), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
    return true;
}

} // namespace platform::x11
