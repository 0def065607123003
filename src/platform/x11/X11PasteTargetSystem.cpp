/*
 * Tells which window and process are in front, finds a process's topmost ordinary window, and
 * sends a paste keystroke through XTEST. The listener on the event connection only recognises a
 * change of the root's active window property and posts it through link_; activeWindowChanged()
 * then reads the property and emits the signals. Queries go over requests_ and wait for the
 * server's answer. Windows can vanish between two requests, so results are optional and a missing
 * answer means not found.
 */
#include "platform/x11/X11PasteTargetSystem.h"

#include "platform/KeyCodes.h"
#include "platform/x11/XkbKeyboardLayout.h"

#include <xcb/res.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace platform::x11 {

namespace {

// The length counts 32-bit units: 1 fetches a single window or process ID, the default 1024 up to
// 4096 bytes.
xcb_get_property_cookie_t getProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      uint32_t length = 1024)
{
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

} // namespace

X11PasteTargetSystem::X11PasteTargetSystem(EventConnection& events, Connection& requests,
                                           const XkbKeyboardLayout& layout, QObject* parent)
    : PasteTargetSystem(parent), events_(events), requests_(requests), layout_(layout)
{
    // Atom and root are looked up once here and captured by value, so the listener can compare
    // them without asking the server for each event.
    const xcb_atom_t active = events_.atom("_NET_ACTIVE_WINDOW");
    const xcb_window_t root = events_.root();
    const auto post = link_.poster();
    listener_ = events_.addListener([this, post, active, root](const xcb_generic_event_t* event) {
        // The top bit only marks events that a client sent with SendEvent; masking it off leaves
        // the event type.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root && notify->atom == active)
            post([this] { activeWindowChanged(); });
    });
    // Selected after the listener is in place, so no change is reported before there is someone to
    // hear it.
    events_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
}

X11PasteTargetSystem::~X11PasteTargetSystem()
{
    events_.removeListener(listener_);
}

qint64 X11PasteTargetSystem::ownProcessID() const
{
    return getpid();
}

// The property is read when the posted call runs, not when it changed. Two quick changes, to A and
// then to B, can therefore report B twice, so receivers must bear repeats.
void X11PasteTargetSystem::activeWindowChanged()
{
    // Focus passes through "no window" between two windows: that is no activation.
    const auto window = activeWindow();
    if (!window)
        return;
    const std::optional<qint64> processID = processOf(*window);
    Q_EMIT windowActivated(*window, processID);
    Q_EMIT applicationActivated(processID);
}

std::optional<xcb_window_t> X11PasteTargetSystem::activeWindow()
{
    xcb_connection_t* c = requests_.get();
    auto reply = propertyReply(
        c, getProperty(c, requests_.root(), requests_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1));
    const auto windows = readCardinals(reply.get());
    if (windows.empty() || windows.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return windows.front();
}

std::optional<qint64> X11PasteTargetSystem::processOf(xcb_window_t window)
{
    xcb_connection_t* c = requests_.get();
    const auto values = readCardinals(
        propertyReply(c, getProperty(c, window, requests_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1)).get());
    // A process ID of 0 counts as not set and leads to the fallback below.
    if (!values.empty() && values.front() > 0)
        return values.front();
    // Without _NET_WM_PID, ask the server which local process owns the window's connection.
    if (const auto cookie = requestClientPid(c, window))
        return clientPidReply(c, *cookie);
    return std::nullopt;
}

std::optional<qint64> X11PasteTargetSystem::frontProcessID()
{
    const auto window = activeWindow();
    if (!window)
        return std::nullopt;
    return processOf(*window);
}

std::optional<quint32> X11PasteTargetSystem::frontWindowNumber(qint64 processID)
{
    xcb_connection_t* c = requests_.get();
    // The code below picks these by position, for instance atoms[7] for the process ID, so the
    // order of this list must not change alone.
    const auto atoms = requests_.atoms({"_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                        "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                        "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_PID"});
    auto stackingReply = propertyReply(c, getProperty(c, requests_.root(), atoms[0], XCB_ATOM_WINDOW, 4096));
    const std::vector<uint32_t> stacking = readCardinals(stackingReply.get()); // bottom to top

    // Top down, a few windows per round trip: the window looked for is nearly always near the top.
    constexpr size_t chunk = 8;
    struct Pending {
        xcb_window_t window;
        xcb_get_property_cookie_t pid;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t type;
    };
    for (size_t done = 0; done < stacking.size(); done += chunk) {
        // All requests of a chunk are sent before the first reply is read: eight windows with four
        // requests each cost about one wait instead of 32.
        std::vector<Pending> pending;
        for (size_t i = done; i < std::min(stacking.size(), done + chunk); ++i) {
            // The list runs bottom to top, so it is indexed from its end. With 20 windows, i = 0
            // is stacking[19], and the chunks cover i = 0 to 7, 8 to 15 and 16 to 19.
            const xcb_window_t w = stacking[stacking.size() - 1 - i];
            pending.push_back({w, getProperty(c, w, atoms[7], XCB_ATOM_CARDINAL, 1), xcb_get_window_attributes(c, w),
                               getProperty(c, w, atoms[1], XCB_ATOM_ATOM, 64),
                               getProperty(c, w, atoms[4], XCB_ATOM_ATOM, 16)});
        }
        std::optional<quint32> front;
        for (const Pending& p : pending) {
            // The remaining requests are already sent; discarding their replies keeps xcb from
            // storing answers nobody will collect.
            if (front) {
                xcb_discard_reply(c, p.pid.sequence);
                xcb_discard_reply(c, p.attributes.sequence);
                xcb_discard_reply(c, p.state.sequence);
                xcb_discard_reply(c, p.type.sequence);
                continue;
            }
            // All four replies are collected before any test, so skipping a window leaves none of
            // them behind.
            const auto pids = readCardinals(propertyReply(c, p.pid).get());
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, p.attributes, nullptr));
            const auto states = readCardinals(propertyReply(c, p.state).get());
            const auto types = readCardinals(propertyReply(c, p.type).get());
            // A window without a usable process ID goes through processOf(), which can ask the
            // server who owns it, at the price of further round trips.
            const std::optional<qint64> pid = pids.empty() || pids.front() == 0 ? processOf(p.window)
                                                                                : std::optional<qint64>(pids.front());
            // A window whose process stays unknown never matches, and one destroyed since the list
            // was read has no attributes.
            if (pid != processID || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // Only windows of the normal layer: not minimised, not kept above, not docks or pop-ups.
            const bool hiddenOrAbove = std::any_of(states.begin(), states.end(),
                                                   [&](uint32_t s) { return s == atoms[2] || s == atoms[3]; });
            // A window without a type counts as normal; otherwise only the first type decides. A
            // note marked by X11NoteWindows has the notification type first and is passed over.
            const bool normalType = types.empty() || types.front() == atoms[5] || types.front() == atoms[6];
            if (!hiddenOrAbove && normalType)
                front = p.window;
        }
        if (front)
            return front;
    }
    return std::nullopt;
}

QStringList X11PasteTargetSystem::windowClass(quint32 window)
{
    xcb_connection_t* c = requests_.get();
    auto reply = propertyReply(c, getProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256));
    QStringList names;
    // The property holds strings that each end in a zero byte: term, zero, Term, zero splits into
    // term, Term and an empty tail, which is dropped.
    for (const QByteArray& part : readBytes(reply.get()).split('\0'))
        if (!part.isEmpty())
            names << QString::fromLatin1(part);
    return names;
}

bool X11PasteTargetSystem::isRunning(qint64 processID)
{
    // Beyond pid_t a cast would name a process group or every process.
    if (processID <= 0 || processID > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and only checks the process; EPERM means that it exists but may
    // not be signalled by us.
    return kill(pid_t(processID), 0) == 0 || errno == EPERM;
}

bool X11PasteTargetSystem::modifierHeld()
{
    xcb_connection_t* c = requests_.get();
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, requests_.root()), nullptr));
    // The pointer's mask carries mouse buttons as well as modifiers, so only the layout's shortcut
    // modifiers are looked at. Without a reply, none counts as held.
    return pointer && (pointer->mask & layout_.shortcutModifiersMask());
}

bool X11PasteTargetSystem::canPostEvents()
{
    // Asked once and then remembered, as postPaste() comes through here for each paste.
    if (!hasXTest_)
        hasXTest_ = requests_.hasExtension("XTEST");
    return *hasXTest_;
}

bool X11PasteTargetSystem::postPaste(quint32 keyCode, quint32 window)
{
    const xcb_keycode_t key = layout_.keycodeFor(keyCode);
    const xcb_keycode_t ctrl = layout_.keycodeFor(keys::leftControl);
    // A keycode of 0 means the layout has no such key. The active window is compared last, just
    // before the keys go out, because XTEST input names no target window: it goes wherever the
    // keyboard focus is.
    if (!key || !ctrl || !canPostEvents() || activeWindow() != window)
        return false;
    xcb_connection_t* c = requests_.get();
    const xcb_window_t root = requests_.root();
    // Control goes down first and up last, so both the press and the release of the key happen
    // while it is held.
    xcb_test_fake_input(c, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, root, 0, 0, 0);
    requests_.sync();
    // True means the keys were sent, not that the window pasted anything.
    return true;
}

} // namespace platform::x11
