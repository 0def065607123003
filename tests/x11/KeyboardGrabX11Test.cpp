#include "platform/x11/X11KeyboardGrab.h"
#include "platform/x11/XConnection.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

using platform::x11::Connection;

namespace {

// Whether another X client can take the keyboard now; it gives it back at once.
bool anotherClientCanGrab()
{
    auto connection = Connection::open();
    xcb_connection_t* c = connection->get();
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, connection->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    connection->sync();
    return ok;
}

struct Panel {
    Panel() : widget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        widget.setAttribute(Qt::WA_ShowWithoutActivating);
        widget.setGeometry(50, 50, 200, 150);
        widget.show();
    }
    QWidget widget;
};

} // namespace

TEST(X11KeyboardGrab, HoldsTheKeyboardForOurWindowUntilReleased)
{
    Panel panel;
    platform::x11::X11KeyboardGrab grab;
    ASSERT_TRUE(grab.grab(panel.widget.winId()));
    EXPECT_TRUE(grab.isHeld());
    EXPECT_FALSE(anotherClientCanGrab());
    grab.release();
    EXPECT_FALSE(grab.isHeld());
    EXPECT_TRUE(anotherClientCanGrab());
    grab.release(); // nothing held: harmless
}

TEST(X11KeyboardGrab, HidingTheWindowLosesTheKeyboard)
{
    Panel panel;
    platform::x11::X11KeyboardGrab grab;
    QSignalSpy lost(&grab, &platform::KeyboardGrab::lost);
    ASSERT_TRUE(grab.grab(panel.widget.winId()));
    panel.widget.hide();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(grab.isHeld());
    EXPECT_TRUE(anotherClientCanGrab());
}

TEST(X11KeyboardGrab, AWindowNotShownCannotTakeTheKeyboard)
{
    QWidget hidden;
    hidden.winId();
    platform::x11::X11KeyboardGrab grab;
    EXPECT_FALSE(grab.grab(hidden.winId()));
    EXPECT_FALSE(grab.isHeld());
}
