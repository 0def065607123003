// What a user waits for, seen from outside the program on a connection of its own: keys and the
// pointer posted by XTest at a known moment, then the moment the program answers as the X server and
// the file system see it (the input focus on one of its windows, a window of its mapped or docked in
// the tray, its shortcut keys taken, a picture file finished in the save folder).
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace bench {

class LatencyProbe {
public:
    explicit LatencyProbe(const std::string& display)
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        pidAtom_ = atom("_NET_WM_PID");
        trayAtom_ = atom("_NET_SYSTEM_TRAY_S0");
        symbols_ = xcb_key_symbols_alloc(connection_);
        xcb_flush(connection_);
    }
    ~LatencyProbe()
    {
        if (inotify_ >= 0)
            ::close(inotify_);
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;

    bool ok() const { return connection_ && !xcb_connection_has_error(connection_) && symbols_; }

    static double nowMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Presses the modifiers, then the key, then lets all go; the moment the key went down.
    double chord(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key)
    {
        for (xcb_keysym_t m : modifiers)
            post(XCB_KEY_PRESS, code(m));
        xcb_flush(connection_);
        const double at = nowMs();
        post(XCB_KEY_PRESS, code(key));
        post(XCB_KEY_RELEASE, code(key));
        for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
            post(XCB_KEY_RELEASE, code(*m));
        xcb_flush(connection_);
        return at;
    }
    void key(xcb_keysym_t sym, bool down)
    {
        post(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code(sym));
        xcb_flush(connection_);
    }
    void moveTo(int x, int y)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
        xcb_flush(connection_);
    }
    // The moment the button changed.
    double button(bool down)
    {
        xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0,
                            0);
        xcb_flush(connection_);
        return nowMs();
    }

    // The moment a window of `pid` is the active window and holds the input focus.
    std::optional<double> waitFocus(long pid, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&](const xcb_generic_event_t*) { return focusedPid() == pid; });
    }
    // The moment no window of `pid` holds the focus.
    std::optional<double> waitFocusAway(long pid, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&](const xcb_generic_event_t*) { return focusedPid() != pid; });
    }
    // The moment a top-level window of `pid` is mapped straight on the root (the program's own
    // unmanaged windows: the area selector's).
    std::optional<double> waitMapped(long pid, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&](const xcb_generic_event_t* e) {
            if (!e || (e->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(e);
            return map->event == root_ && pidOf(map->window) == pid;
        });
    }
    // The moment a window of `pid` is reparented into the tray.
    std::optional<double> waitDocked(long pid, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&](const xcb_generic_event_t* e) {
            if (!e || (e->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
                return false;
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
            return pidOf(reparent->window) == pid && insideTray(reparent->parent);
        });
    }
    // The moment another client holds a grab of `sym` on the root. Each look is a grab of our own with
    // any modifiers, taken and given back in one request batch, which the server runs as one, so the
    // program's own grab never finds the key taken by us.
    std::optional<double> waitKeyTaken(xcb_keysym_t sym, int timeoutMs)
    {
        const xcb_keycode_t keycode = code(sym);
        const double end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            const xcb_void_cookie_t grab = xcb_grab_key_checked(connection_, 0, root_, XCB_MOD_MASK_ANY, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            xcb_ungrab_key(connection_, keycode, root_, XCB_MOD_MASK_ANY);
            xcb_generic_error_t* error = xcb_request_check(connection_, grab);
            const double at = nowMs();
            if (error) {
                const bool taken = error->error_code == XCB_ACCESS;
                std::free(error);
                if (taken)
                    return at;
            }
            ::usleep(500);
        }
        return std::nullopt;
    }

    // Files finished in `folder` from now on: renamed in or closed after writing.
    bool watchFolder(const std::string& folder)
    {
        if (inotify_ >= 0)
            ::close(inotify_);
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return inotify_ >= 0 && inotify_add_watch(inotify_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) >= 0;
    }
    // The moment the next visible (not dot-named) file in the watched folder was finished.
    std::optional<double> waitFile(int timeoutMs)
    {
        const double end = nowMs() + timeoutMs;
        alignas(inotify_event) char buffer[4096];
        while (nowMs() < end) {
            pollfd p{inotify_, POLLIN, 0};
            if (::poll(&p, 1, int(end - nowMs()) + 1) <= 0)
                continue;
            const double at = nowMs();
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
                if (event->len > 0 && event->name[0] != '.')
                    return at;
                i += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    xcb_keycode_t code(xcb_keysym_t sym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    void post(uint8_t type, xcb_keycode_t keycode)
    {
        xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, root_, 0, 0, 0);
    }
    long pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        long pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = long(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }
    // The process of the window that is both active and focused; -1 when they differ or are none.
    long focusedPid()
    {
        xcb_get_property_reply_t* active = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, activeWindow_, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = XCB_WINDOW_NONE;
        if (active && xcb_get_property_value_length(active) == 4)
            window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active));
        std::free(active);
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                                                       nullptr);
        const xcb_window_t focused = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(focus);
        return window != XCB_WINDOW_NONE && window == focused ? pidOf(window) : -1;
    }
    bool insideTray(xcb_window_t window)
    {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, trayAtom_), nullptr);
        const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(owner);
        if (tray == XCB_WINDOW_NONE)
            return false;
        const long trayPid = pidOf(tray);
        for (int depth = 0; window != XCB_WINDOW_NONE && window != root_ && depth < 16; ++depth) {
            if (window == tray || (trayPid > 0 && pidOf(window) == trayPid))
                return true;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window),
                                                                nullptr);
            window = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
        }
        return false;
    }
    // Checks `done` now and after each event (and every few milliseconds, for what raises none).
    std::optional<double> waitUntil(int timeoutMs, const std::function<bool(const xcb_generic_event_t*)>& done)
    {
        const double end = nowMs() + timeoutMs;
        if (done(nullptr))
            return nowMs();
        while (nowMs() < end) {
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&p, 1, 2);
            const double at = nowMs();
            bool any = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                any = true;
                const bool hit = done(event);
                std::free(event);
                if (hit)
                    return at;
            }
            if (!any && done(nullptr))
                return nowMs();
            if (xcb_connection_has_error(connection_))
                return std::nullopt;
        }
        return std::nullopt;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE, pidAtom_ = XCB_ATOM_NONE, trayAtom_ = XCB_ATOM_NONE;
    xcb_key_symbols_t* symbols_ = nullptr;
    int inotify_ = -1;
};

} // namespace bench
