/*
 * Runs the picker against a live X server and window manager. A separate client process owns the
 * windows, xdotool sends the keys, and the checks read both the picker's own objects and the
 * server's view of the same windows through Desktop. The other processes answer in their own time,
 * so nearly every step waits with eventually() before the next one builds on it. The picker's
 * timing runs on a fake clock that a test has to advance itself. The fixture opens the client's
 * windows before it builds the picker, and openWithShortcut() brings the list to the state from
 * which the tests go on.
 */
#include "fakes/FakeClock.h"
#include "look/LineLabel.h"
#include "picker/PeekOverlay.h"
#include "picker/PickerViews.h"
#include "picker/PickerWidgets.h"
#include "support/BuildPaths.h"
#include "x11support/Compositors.h"
#include "x11support/HeldKeys.h"
#include "x11support/PickerStack.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using platform::x11::Reply;
using testsupport::eventually;
using Delivery = capture::CaptureDelivery::Report;

// What the X server and the window manager say about windows, on a connection of the test's own.
struct Desktop {
    std::unique_ptr<platform::x11::Connection> x = platform::x11::Connection::open();

    // Sends the request and waits for its answer in one call. Window ids and atoms are both 32-bit
    // values, so the one reader serves _NET_ACTIVE_WINDOW as well as _NET_WM_STATE.
    std::vector<uint32_t> property(xcb_window_t window, const char* name)
    {
        return platform::x11::readCardinals(
            platform::x11::propertyReply(x->get(), platform::x11::requestProperty(x->get(), window, x->atom(name)))
                .get());
    }
    xcb_window_t inputFocus()
    {
        // xcb leaves the reply for the caller to free, which Reply does. With a null error pointer
        // a failed request shows only as a null reply, hence the test before the field is read.
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
        return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    }
    xcb_window_t active()
    {
        // The window manager keeps this property on the root window, so that is where it is read.
        // An empty list counts as no active window.
        const auto windows = property(x->root(), "_NET_ACTIVE_WINDOW");
        return windows.empty() ? xcb_window_t(XCB_WINDOW_NONE) : windows.front();
    }
    bool isAbove(xcb_window_t window)
    {
        // The state is a list of atoms in no fixed order, so the whole list is searched.
        const auto states = property(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), x->atom("_NET_WM_STATE_ABOVE")) != states.end();
    }
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_window_t window)
    {
        return Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(x->get(), xcb_get_window_attributes(x->get(), window), nullptr));
    }
    // The root's child that holds the window: the window manager's frame, or the window itself.
    xcb_window_t topLevel(xcb_window_t window)
    {
        // Climbs one parent at a time. For a client window inside a frame the first query gives
        // the frame, the second gives the root as the frame's parent, and the frame is returned.
        // The root itself has no parent and a failed query has no tree; both end the climb at the
        // window reached so far.
        for (;;) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), window), nullptr));
            if (!tree || tree->parent == x->root() || tree->parent == XCB_WINDOW_NONE)
                return window;
            window = tree->parent;
        }
    }
    // Where a window is on the screen, border aside.
    QRect rootRect(xcb_window_t window)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x->get(), xcb_get_geometry(x->get(), window), nullptr));
        // A window's geometry is relative to its parent, which may be the window manager's frame.
        // Translating the window's own origin to the root gives screen coordinates; only the size
        // is taken from the geometry.
        Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            x->get(), xcb_translate_coordinates(x->get(), window, x->root(), 0, 0), nullptr));
        return g && at ? QRect(at->dst_x, at->dst_y, g->width, g->height) : QRect();
    }
    // Position in the root's stacking, bottom first; -1 when not a child of the root.
    int stackingIndex(xcb_window_t child)
    {
        // Only direct children of the root are listed, so a window that may sit in a frame has to
        // go through topLevel() first. A larger index means nearer to the user.
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), x->root()), nullptr));
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int n = xcb_query_tree_children_length(tree.get());
        const auto* found = std::find(children, children + n, child);
        return found == children + n ? -1 : int(found - children);
    }
};

// Gives each test its own client process, settings folder, clock and picker, all on the one shared
// X server. The helpers use ASSERT macros, which leave only the helper itself, so a test that must
// stop with them wraps the call in ASSERT_NO_FATAL_FAILURE.
class WindowPickerX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
        // The numbers are x, y, width and height. This window spans x 900 to 1300 and the next one
        // x 120 to 720, so they do not overlap, and their plain colours let a test tell from one
        // pixel which window it sees.
        other = client.open(QStringLiteral("open other 900 120 400 300 #a53b3b title=Other notes"));
        front = client.open(QStringLiteral("open front 120 120 600 400 #3b6ea5 title=Ledger of March"));
        ASSERT_TRUE(other && front);
        // The user works in the client's first window; its second one lies below it.
        ASSERT_EQ(client.command(QStringLiteral("raise other")), QStringLiteral("ok"));
        // Raised last so that it ends up active. The window manager reports that later than the
        // client answers, hence the wait on the next line.
        ASSERT_EQ(client.command(QStringLiteral("raise front")), QStringLiteral("ok"));
        ASSERT_TRUE(eventually([&] { return desktop.active() == front; }));

        // Settings and captures go below the temporary folder, so a run neither reads nor changes
        // the user's own.
        stack = std::make_unique<testsupport::PickerStack>(home.filePath(QStringLiteral("defaults.json")), pickerClock);
        stack->capture.delivery.options = [this] {
            return std::pair{capture::CaptureFormat::png,
                             capture::CaptureFolder{home.filePath(QStringLiteral("Shots"))}};
        };
        // The callback writes into deliveries, which is declared after stack and would be
        // destroyed before it. TearDown() therefore resets the stack while the vector still
        // exists.
        stack->capture.delivery.onDelivered = [this](const Delivery& d) { deliveries.push_back(d); };
        ASSERT_TRUE(stack->hotKeys.start());
    }
    void TearDown() override
    {
        // googletest runs TearDown() even when an ASSERT in SetUp() failed, so the stack may not
        // have been built yet.
        if (stack && session().isOpen())
            session().close();
        // A save still under way ends (and reports to the stack's trace) before the stack goes.
        QThreadPool::globalInstance()->waitForDone();
        // The workers have ended by now, but what they posted to this thread may still be queued.
        // It is delivered here, while the objects it is meant for exist.
        QCoreApplication::sendPostedEvents();
        stack.reset();
    }

    capture::CaptureSession& session() { return stack->capture.session; }
    picker::WindowPicker& picker() { return stack->picker; }
    // Asked anew on each call rather than stored, so that a test can compare the ids of two
    // openings.
    xcb_window_t panelWindow() { return xcb_window_t(picker().panel()->winId()); }

    bool xdotool(const QStringList& args)
    {
        // Starts as a failure, so a run that never sets an exit code does not pass for a success.
        int rc = -1;
        testsupport::sharedXServer->run(QStringLiteral("xdotool"), args, &rc);
        return rc == 0;
    }

    // The list's shortcut, pressed as a user presses it, up to the panel ready for typing with the
    // catalogue listed.
    void openWithShortcut()
    {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+w")}));
        // Three views have to agree: the widget is visible, Qt's focus is in the search field, and
        // the window manager names the panel as active. xdotool's keys go to the window with the X
        // input focus, so typing any earlier could send them to the client's window.
        ASSERT_TRUE(eventually([&] {
            return picker().panel()->isVisible() && QApplication::focusWidget() == picker().search()
                   && desktop.active() == panelWindow();
        })) << "the panel was not shown with its search field focused: visible "
            << picker().panel()->isVisible() << " focus " << (QApplication::focusWidget() == picker().search())
            << " active " << desktop.active() << " panel " << panelWindow() << " front " << front << " qt focus window "
            << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->winId() : 0) << " widget "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << " active window " << (QApplication::activeWindow() == picker().panel()) << " shows "
            << session().isOpen();
        // Tests dereference windowSource(front) without a check of their own; this wait is what
        // makes that possible.
        ASSERT_TRUE(eventually([&] { return !session().loading() && stack->capture.windowSource(front); }));
        // The fake clock stands still by itself, so the fade-in is brought to its end here.
        pickerClock.advance(picker::WindowPicker::fadeInDuration);
    }

    // The list open with the front window's preview ready, and Space pressed.
    void peekAtTheFrontWindow()
    {
        // Without the wrapper a failed opening would return here and the next line would
        // dereference a source that may be missing.
        ASSERT_NO_FATAL_FAILURE(openWithShortcut());
        session().select(*stack->capture.windowSource(front));
        using Frame = capture::CaptureSession::Preview::Frame;
        // Space is sent only once the preview holds a picture, so the outcome does not depend on
        // how long the capture takes.
        ASSERT_TRUE(eventually([&] { return session().preview().is<Frame>(); }));
        // Returns as soon as the key is sent. Callers wait for the peek themselves.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    }

    QTemporaryDir home;
    testsupport::TestClient client;
    Desktop desktop;
    fakes::FakeClock pickerClock;
    std::unique_ptr<testsupport::PickerStack> stack;
    std::vector<Delivery> deliveries;
    // X window ids as the client reports them; 0 means that the window was not opened.
    quint32 front = 0, other = 0;
};

TEST_F(WindowPickerX11, TheShortcutOpensTheListAboveForTypingAndReturnCapturesTheChosenWindow)
{
    openWithShortcut();
    // The picker remembers the process that was in front when the shortcut was pressed, by its
    // process id.
    EXPECT_EQ(picker().returnTo, client.pid());
    EXPECT_TRUE(eventually([&] { return desktop.isAbove(panelWindow()); })) << "the window manager keeps it above";

    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ledger")}));
    // Lower-case "ledger" has to find "Ledger of March" and leave out "Other notes", so exactly
    // one source remains. The keys arrive one by one, so the filter is read only after the last of
    // them is in the field.
    ASSERT_TRUE(eventually([&] { return picker().search()->text() == QStringLiteral("ledger"); }));
    const auto filtered = session().filteredSources();
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered.front().id, stack->capture.windowSource(front)->id);
    EXPECT_EQ(picker().count()->text(), QStringLiteral("1 match"));
    // Return captures the selected window, so the selection must have reached the match before the
    // key is sent.
    ASSERT_TRUE(eventually([&] { return session().selected() && session().selected()->id == filtered.front().id; }));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(eventually([&] { return deliveries.size() >= 1; }, 15000)) << "the capture was not delivered";
    // Null when the delivery ended in any other outcome, so the assertion below also guards the
    // reads after it.
    const auto* copied = std::get_if<Delivery::Copied>(&deliveries.front().outcome);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->frame.source.id, filtered.front().id);
    // The middle of the 600 by 400 window, whose fill #3b6ea5 is exactly these three components.
    EXPECT_EQ(copied->frame.image.pixelColor(300, 200), QColor(0x3b, 0x6e, 0xa5)) << "the window's own picture";
    EXPECT_TRUE(eventually([&] { return !picker().panel()->isVisible(); }));
}

// Both windows belong to the same process, so activating whichever of them is on top would bring
// back the wrong one. The test puts the other window on top first to tell the two cases apart.
TEST_F(WindowPickerX11, EscapeClosesTheListAndTheWindowTheUserCameFromIsActiveAgain)
{
    openWithShortcut();
    // The program's other window now stands in front of the one the user was in.
    testsupport::askWindowManager(*desktop.x, other, "_NET_RESTACK_WINDOW", {2, 0, XCB_STACK_MODE_ABOVE, 0, 0});
    ASSERT_TRUE(eventually([&] {
        return desktop.stackingIndex(desktop.topLevel(other)) > desktop.stackingIndex(desktop.topLevel(front));
    }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([&] { return !session().isOpen() && !picker().panel()->isVisible(); }));
    // The window manager's property and the server's input focus are checked separately, since one
    // can change without the other and typing follows the focus.
    EXPECT_TRUE(eventually([&] { return desktop.active() == front && desktop.inputFocus() == front; }))
        << "active: " << desktop.active() << ", the client's other window: " << other;

    // Opened again at once, with the field focused again and the level set again: the window manager
    // dropped it when the panel was hidden.
    openWithShortcut();
    EXPECT_TRUE(eventually([&] { return desktop.isAbove(panelWindow()); }));
}

TEST_F(WindowPickerX11, OpenedAgainAtOnceTheListKeepsItsWindowAndGoingToAnotherWindowStillClosesIt)
{
    openWithShortcut();
    // Kept to show that closing only hides the panel: the second opening has to come up with the
    // same X window id.
    const xcb_window_t first = panelWindow();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([&] { return !session().isOpen() && !picker().panel()->isVisible(); }));
    // Within the moment Qt still counts the hidden panel as its focus window.
    openWithShortcut();
    EXPECT_EQ(panelWindow(), first) << "the panel paints into the window it had";
    ASSERT_TRUE(eventually([&] { return !session().loading(); }));
    // With --sync xdotool returns only after the window has become active, so the wait below
    // covers just the picker's reaction.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(front)}));
    EXPECT_TRUE(eventually([&] { return !session().isOpen() && !picker().panel()->isVisible(); }))
        << "the list stayed open behind the window the user went to";
}

// The list has to close on the loss of activation alone: no key is sent to it, and unlike in the
// test above it has not been closed and opened before.
TEST_F(WindowPickerX11, GoingToAnotherProgramsWindowClosesTheList)
{
    openWithShortcut();
    ASSERT_TRUE(eventually([&] { return !session().loading(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(front)}));
    EXPECT_TRUE(eventually([&] { return !session().isOpen() && !picker().panel()->isVisible(); }))
        << "the list stayed open behind the window the user went to";
}

TEST_F(WindowPickerX11, SpaceShowsThePeekAboveThePanelWithoutTakingTheKeyboardAndSpaceAgainHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(peekAtTheFrontWindow());
    picker::PeekOverlay& peek = picker().peek();
    ASSERT_TRUE(eventually([&] { return peek.isOpen(); }));
    const auto peekWindow = xcb_window_t(peek.window()->winId());
    // Asks the server rather than Qt whether the window is mapped, since a stacking check means
    // nothing before that.
    ASSERT_TRUE(eventually([&] {
        auto a = desktop.attributes(peekWindow);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }));
    EXPECT_TRUE(desktop.attributes(peekWindow)->override_redirect) << "the window manager leaves it alone";
    // The peek's window is override-redirect and so stays a direct child of the root, while the
    // panel may sit in a frame. Only the panel is looked up through topLevel().
    EXPECT_GT(desktop.stackingIndex(peekWindow), desktop.stackingIndex(desktop.topLevel(panelWindow())))
        << "above the panel";
    // The Space that opened the peek was used up by it and not typed into the search field.
    EXPECT_TRUE(picker().search()->text().isEmpty());
    // Without a compositing manager nothing shows through: the backdrop is a still of the screen.
    const QImage& still = peek.stage()->scene.still;
    ASSERT_FALSE(still.isNull());
    // The point lies in the front window, which covers x 120 to 720 and y 120 to 520, so the still
    // has to show that window's fill.
    EXPECT_EQ(still.pixelColor(200, 450), QColor(0x3b, 0x6e, 0xa5)) << "the window below the panel";

    EXPECT_FALSE(peek.stage()->scene.stillBlurred);

    // Ends the opening animation, so the second Space meets a fully open peek.
    pickerClock.advance(picker::PeekOverlay::openDuration);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(eventually([&] { return !peek.isOpen(); })) << "the second Space reached the panel";
    EXPECT_EQ(desktop.active(), panelWindow()) << "the panel kept the keyboard";
    // isOpen() turns false at once, but the overlay's window stays mapped until this delay has
    // passed on the picker's clock.
    pickerClock.advance(picker::PeekOverlay::removalDelay);
    EXPECT_TRUE(eventually([&] {
        auto a = desktop.attributes(peekWindow);
        return a && a->map_state != XCB_MAP_STATE_VIEWABLE;
    }));
    EXPECT_TRUE(session().isOpen());
}

// Space held, with the X server repeating it: the peek is there for the whole hold and gone after the
// release, every time.
TEST_F(WindowPickerX11, AHeldSpaceShowsThePeekForTheWholeHoldAndItsReleaseHidesIt)
{
    // Without auto-repeat a hold would be a single press, and the test would pass without trying
    // what it is about.
    ASSERT_TRUE(testsupport::serverRepeatsKeys());
    ASSERT_NO_FATAL_FAILURE(openWithShortcut());
    session().select(*stack->capture.windowSource(front));
    using Frame = capture::CaptureSession::Preview::Frame;
    ASSERT_TRUE(eventually([&] { return session().preview().is<Frame>(); }));
    picker::PeekOverlay& peek = picker().peek();
    int closedWhileHeld = 0, openAfterRelease = 0;
    // The hold is repeated because a mix-up between repeated presses and the real release depends
    // on timing and may show in only some of the rounds.
    for (int hold = 0; hold < 20; ++hold) {
        SCOPED_TRACE(hold);
        bool opened = false, closed = false;
        // The callback samples the peek during the hold. A closed peek counts only after it has
        // been seen open: open, then closed sets closed, while closed, closed, open is just the
        // delay before it appears.
        ASSERT_TRUE(testsupport::holdKey(QStringLiteral("space"), 1500ms, [&] {
            opened = opened || peek.isOpen();
            closed = closed || (opened && !peek.isOpen());
        }));
        EXPECT_TRUE(opened);
        // Adds 0 or 1 and goes on, so the totals after the loop tell in how many of the 20 holds
        // it went wrong.
        closedWhileHeld += closed;
        const bool hidden = eventually([&] { return !peek.isOpen(); });
        openAfterRelease += !hidden;
        // Brings the peek back to closed, so that one bad round does not spoil the next.
        if (!hidden) { // Escape closes the peek alone
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        }
        ASSERT_TRUE(eventually([&] { return !peek.isOpen(); }));
        // Lets the overlay's removal finish, so each hold starts from a hidden window.
        pickerClock.advance(picker::PeekOverlay::removalDelay);
        ASSERT_TRUE(picker().panel()->isVisible());
    }
    EXPECT_EQ(closedWhileHeld, 0) << "holds in which the peek closed while Space was down";
    EXPECT_EQ(openAfterRelease, 0) << "holds after which the peek stayed open";
}

// With a compositing manager the desktop shows through the overlay: the still behind the peek is
// blurred, and the window below the panel still shows in it as its own colour.
TEST_F(WindowPickerX11, WithACompositingManagerThePeekIsOverABlurredStill)
{
    testsupport::Xcompmgr compositor;
    ASSERT_TRUE(testsupport::Xcompmgr::installed());
    ASSERT_TRUE(compositor.start());
    // The picker has to notice the compositing manager before the peek opens, as this setting
    // decides which kind of still is made.
    ASSERT_TRUE(eventually([] { return !look::reduceTransparency(); }));
    ASSERT_NO_FATAL_FAILURE(peekAtTheFrontWindow());
    picker::PeekOverlay& peek = picker().peek();
    ASSERT_TRUE(eventually([&] { return peek.window()->isVisible(); }));
    const picker::PeekScene& scene = peek.stage()->scene;
    ASSERT_FALSE(scene.still.isNull());
    EXPECT_TRUE(scene.stillBlurred);
    const QSize screen = peek.window()->size();
    // The blurred still is kept small: on a screen 1920 wide it must be less than 240 wide.
    ASSERT_LT(scene.still.width(), screen.width() / 8);
    // Scales the screen point (200, 450) to the small still. With a still of 192 by 108 on a 1920
    // by 1080 screen that is (20, 45). Multiplying first matters, as 192 / 1920 alone is 0 in
    // whole numbers.
    const QColor below = scene.still.pixelColor(200 * scene.still.width() / screen.width(),
                                                450 * scene.still.height() / screen.height());
    // Blurring mixes in neighbouring pixels, so each component may be off by 12: red 0x3b is 59,
    // and 47 to 71 pass.
    EXPECT_NEAR(below.red(), 0x3b, 12);
    EXPECT_NEAR(below.green(), 0x6e, 12);
    EXPECT_NEAR(below.blue(), 0xa5, 12);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([&] { return !peek.isOpen(); }));
    // The tests after this one run without a compositing manager, as the server started.
    ASSERT_TRUE(compositor.stop());
    // The next test asserts this setting without waiting, so the change has to have arrived before
    // this one ends.
    EXPECT_TRUE(eventually([] { return look::reduceTransparency(); }));
}

// Without a compositing manager nothing shows through a window: the list is cut to its rounded
// plate, and its corners show what lies below it instead of black squares, every time it opens.
TEST_F(WindowPickerX11, WithoutACompositingManagerTheListsCornersShowWhatLiesBelow)
{
    ASSERT_TRUE(look::reduceTransparency());
    const QColor bright(0xff, 0xe0, 0x40);
    // Covers the whole screen in one colour, so a pixel of exactly that colour inside the panel's
    // rectangle means the panel leaves it uncovered.
    const quint32 page = client.open(QStringLiteral("open page 0 0 1920 1080 #ffe040 title=Bright page"));
    ASSERT_NE(page, 0u);
    ASSERT_EQ(client.command(QStringLiteral("raise page")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([&] { return desktop.active() == page; }));
    // The second round reopens a panel that was only hidden, where the cut has to hold again.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_NO_FATAL_FAILURE(openWithShortcut());
        QRect panel;
        QImage shot;
        // Negative coordinates count from the right or bottom edge: x = -1 is the last column,
        // width - 1. Panel and picture are captured by reference, so the lambda reads the latest
        // try.
        const auto at = [&](int x, int y) {
            return shot.pixelColor(x < 0 ? panel.width() + x : x, y < 0 ? panel.height() + y : y);
        };
        const int in = int(picker::PickerWidgets::cornerRadius);
        // Inside the rounding and along every edge the plate itself: the cut is no wider than the
        // corners, and the plate is drawn at the window's present size.
        const QPoint plate[] = {{in, in}, {-in, in}, {in, -in}, {-in, -in}, {in, 0}, {-in, -1}, {0, in}, {-1, -in}};
        // True when none of the eight points has the page's colour, so a plate drawn smaller than
        // the window fails at an edge.
        const auto drawn = [&] {
            for (const QPoint p : plate)
                if (at(p.x(), p.y()) == bright)
                    return false;
            return true;
        };
        // Position and picture are taken anew on each try, because the window may still be moving,
        // resizing or painting. The null check comes first so that no pixel is read from a missing
        // picture.
        const bool cut = eventually([&] {
            panel = desktop.rootRect(panelWindow());
            shot = testsupport::rootPicture(*desktop.x, panel);
            return !shot.isNull() && drawn() && at(0, 0) == bright && at(-1, 0) == bright && at(0, -1) == bright
                   && at(-1, -1) == bright;
        });
        EXPECT_TRUE(cut) << "corners " << at(0, 0).name().toStdString() << " " << at(-1, 0).name().toStdString() << " "
                         << at(0, -1).name().toStdString() << " " << at(-1, -1).name().toStdString()
                         << (drawn() ? "" : "; the plate does not fill the window");
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(eventually([&] { return !session().isOpen() && !picker().panel()->isVisible(); }));
    }
}

} // namespace
