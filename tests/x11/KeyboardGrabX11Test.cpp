/*
 * Exercises X11KeyboardGrab against a real X server, with further connections playing the other
 * client. Each test asks for the grab on a window id, then ends or disturbs it, or checks that it
 * is refused. Results are read from three sides: isHeld() for the object's own view, the lost
 * signal for what its owner hears, and anotherClientCanGrab() for what the server allows.
 */
#include "platform/x11/X11KeyboardGrab.h"
#include "platform/x11/XConnection.h"
#include "x11support/X11Helpers.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using platform::x11::Connection;

namespace {

// A grab belongs to one client, so the question has to come over a separate connection. It is
// opened on the first call and reused afterwards, also by the polling loop in the hung-thread
// test.
bool anotherClientCanGrab()
{
    static const auto connection = Connection::open();
    return testsupport::keyboardIsFree(*connection);
}

struct Panel {
    Panel() : widget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        widget.setAttribute(Qt::WA_ShowWithoutActivating);
        // Covers x 50 to 249 and y 50 to 199, so the pointer position 120, 120 used below lies
        // inside.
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

TEST(X11KeyboardGrab, WaitsBrieflyForAGrabThatIsAboutToEnd)
{
    // As the shortcut's own key grab holds the keyboard until its keys are let go, with the pointer
    // over our window: the focus events of that grab's end come in after ours has begun, and are
    // not ours to lose.
    Panel panel;
    ASSERT_TRUE(testsupport::eventually([&] { return panel.widget.isVisible(); }, 2000));
    auto other = Connection::open();
    ASSERT_TRUE(other);
    // With the focus on the pointer root, the keyboard follows the window under the pointer, so
    // the warp below puts our panel in the path of the focus events.
    xcb_set_input_focus(other->get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_warp_pointer(other->get(), XCB_NONE, other->root(), 0, 0, 0, 0, 120, 120);
    other->sync();
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        other->get(),
        xcb_grab_keyboard(other->get(), 0, other->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    ASSERT_TRUE(reply && reply->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(reply);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xcb_ungrab_keyboard(other->get(), XCB_CURRENT_TIME);
        // XCB only buffers the request; without the flush the other grab would stay in force.
        xcb_flush(other->get());
    });
    platform::x11::X11KeyboardGrab grab;
    QSignalSpy lost(&grab, &platform::KeyboardGrab::lost);
    const bool held = grab.grab(panel.widget.winId());
    // Joined before any check that may return early, since destroying a joinable std::thread ends
    // the program.
    letGo.join();
    EXPECT_TRUE(held);
    // The other grab's focus events came before our grab's answer: all of them have been seen.
    ASSERT_TRUE(testsupport::heardEverythingSentBefore(panel.widget));
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(grab.isHeld());
    EXPECT_FALSE(anotherClientCanGrab());
    grab.release();
}

TEST(X11KeyboardGrab, HidingTheWindowLosesTheKeyboard)
{
    Panel panel;
    platform::x11::X11KeyboardGrab grab;
    QSignalSpy lost(&grab, &platform::KeyboardGrab::lost);
    ASSERT_TRUE(grab.grab(panel.widget.winId()));
    panel.widget.hide();
    // The test turns no event loop after hide(), so the signal has to come during the hide itself.
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(grab.isHeld());
    EXPECT_TRUE(anotherClientCanGrab());
}

TEST(X11KeyboardGrab, AWindowNotShownCannotTakeTheKeyboard)
{
    QWidget hidden;
    // Asking for the id creates the native window without mapping it, and the server grants no
    // grab on a window that is not viewable.
    hidden.winId();
    platform::x11::X11KeyboardGrab grab;
    EXPECT_FALSE(grab.grab(hidden.winId()));
    EXPECT_FALSE(grab.isHeld());
}

TEST(X11KeyboardGrab, AnotherClientUnmappingTheWindowLosesTheKeyboard)
{
    Panel panel;
    platform::x11::X11KeyboardGrab grab;
    QSignalSpy lost(&grab, &platform::KeyboardGrab::lost);
    ASSERT_TRUE(grab.grab(panel.widget.winId()));
    auto other = Connection::open();
    xcb_unmap_window(other->get(), xcb_window_t(panel.widget.winId()));
    other->sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 5000));
    EXPECT_FALSE(grab.isHeld());
    EXPECT_TRUE(anotherClientCanGrab());
}

TEST(X11KeyboardGrab, AHungMainThreadGivesTheKeyboardBackAndHearsOfItWhenItRunsAgain)
{
    Panel panel;
    platform::x11::X11KeyboardGrab grab(std::chrono::milliseconds(200));
    QSignalSpy lost(&grab, &platform::KeyboardGrab::lost);
    ASSERT_TRUE(grab.grab(panel.widget.winId()));
    // The main thread turns no event loop here, as if it hung.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool freed = false;
    // This loop handles no Qt events, so the keyboard must come free without the main thread's
    // help.
    while (!freed && std::chrono::steady_clock::now() < deadline)
        freed = anotherClientCanGrab();
    ASSERT_TRUE(freed);
    EXPECT_EQ(lost.count(), 0) << "told only on the main thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 5000));
    EXPECT_FALSE(grab.isHeld());
}
