#pragma once

#include "platform/ContentPicker.h"
#include "platform/x11/MainThreadLink.h"

#include <xcb/xcb.h>

#include <atomic>
#include <memory>

namespace platform::x11 {

class EventConnection;
class XkbKeyboardLayout;

// Picking by pointer grab: the pointer and keyboard are taken on the event connection with a crosshair
// cursor. A left click picks the client (found below the window manager's frame by WM_STATE) of the
// front-most window under the pointer that is not ours, or the display when only the desktop is there;
// Escape or the right button cancels. One pick at a time: a new one cancels the one before.
class X11ContentPicker final : public ContentPicker {
public:
    X11ContentPicker(EventConnection& events, const XkbKeyboardLayout& layout);
    ~X11ContentPicker() override;

    std::unique_ptr<Session> pick(QObject* context, std::function<void(Result)> done) override;

    // What a left click at this root pixel picks.
    Pick pickAt(int x, int y);

private:
    struct Running;
    class Handle;

    void startGrab(const std::shared_ptr<Running>& run);
    void pressed(uint8_t button, int x, int y);
    void keyPressed(xcb_keycode_t key);
    void end(Result result);
    void release();
    xcb_window_t clientOf(xcb_window_t topLevel);
    bool isOurs(xcb_window_t window);
    bool isDesktop(xcb_window_t window);

    EventConnection& events_;
    const XkbKeyboardLayout& layout_;
    std::shared_ptr<Running> running_;
    // Shared with the event thread's listener, which may still run while the picker goes away.
    std::shared_ptr<std::atomic<bool>> grabbing_ = std::make_shared<std::atomic<bool>>(false);
    xcb_cursor_t cursor_ = 0;
    int listener_ = 0;
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
    MainThreadLink link_;
};

} // namespace platform::x11
