/*
 * Drives the area selection against a real X server. The fixture opens another client's window
 * with a known picture, freezes the display with the real capture engine, covers it with a
 * selector and then moves the pointer and presses keys through xdotool. The input comes from
 * another process, so the steps poll the canvas or the list of outcomes until the effect shows
 * before they go on. The selector reports its end through a callback that fills that list. SetUp()
 * comes first, then select(), and only then canvas() and drag(). The table test at the end checks
 * the choice of a work area from plain numbers.
 */
#include "area/AreaCanvas.h"
#include "area/AreaLoupe.h"
#include "area/AreaScreens.h"
#include "area/AreaSelector.h"
#include "capture/CaptureEngine.h"
#include "platform/Screen.h"
#include "platform/WorkArea.h"
#include "platform/system/SystemServices.h"
#include "platform/x11/X11WorkArea.h"
#include "platform/x11/XConnection.h"
#include "support/BuildPaths.h"
#include "x11support/HeldKeys.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using platform::x11::Connection;
using testsupport::eventually;

namespace {

// Runs a program on the test's X server; true when it exited with 0.
bool run(const QStringList& args)
{
    // The program is xdotool in every call, and args hold its command and operands. Starting at -1
    // makes a run that never delivers an exit code count as a failure.
    int rc = -1;
    testsupport::sharedXServer->run(QStringLiteral("xdotool"), args, &rc);
    return rc == 0;
}

// A picture in which every pixel differs from its neighbours, so that an offset by one shows.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red moves by 7 a column and green by 5 a row, so (0, 0) is 0,0,0, its right neighbour 7,0,1
    // and the one below 0,5,1. The wrap keeps this up: column 36 has red 252, column 37 has 259 %
    // 256 = 3.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return image;
}

// A dock of another client with a strut along the bottom of the screen.
class BottomDock {
public:
    // The type and the strut are set before the window is mapped, so that the window manager finds
    // a complete dock when it first handles it.
    explicit BottomDock(int height)
    {
        xcb_connection_t* c = x_->get();
        const xcb_screen_t* s = x_->screen();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), 0, int16_t(s->height_in_pixels - height),
                          s->width_in_pixels, uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, 0,
                          nullptr);
        const uint32_t type = x_->atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &type);
        // The order is left, right, top, bottom, then a start and an end for each of these sides.
        // Only the bottom is reserved, at index 3, and its span is in the last pair: on a screen
        // 1920 wide it runs from 0 to 1919, both included.
        const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(s->width_in_pixels - 1)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, x_->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                            12, strut);
        xcb_map_window(c, window_);
        x_->sync();
    }
    // The X server is shared with the other tests, so the dock must not outlive its own: the strut
    // would go on shrinking their work area.
    ~BottomDock()
    {
        xcb_destroy_window(x_->get(), window_);
        x_->sync();
    }

private:
    // A connection of its own makes the dock a client apart from the fixture and the selector. It
    // is opened before the constructor's body runs, which already uses it.
    std::unique_ptr<Connection> x_ = Connection::open();
    xcb_window_t window_ = 0;
};

class AreaSelectorX11 : public testing::Test {
protected:
    // A failed ASSERT leaves SetUp() at once, and gtest then skips the test's body, so the tests
    // can rely on the client, the system and the engine being there.
    void SetUp() override
    {
        ASSERT_TRUE(x) << "no X connection";
        ASSERT_TRUE(dir.isValid());
        // The front window belongs to a separate program, so that the tests can tell whether
        // another application stays active and what keys reach it.
        ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
        front = client.open(QStringLiteral("open front 120 110 400 300 #336699 title=Front"));
        ASSERT_NE(front, 0u);
        const QString picture = dir.filePath(QStringLiteral("front.png"));
        // The client is another process, so the picture goes to it as a file. PNG is lossless and
        // leaves the pixel values as they were.
        ASSERT_TRUE(pattern({400, 300}).save(picture));
        ASSERT_EQ(client.command(QStringLiteral("picture front ") + picture), QStringLiteral("ok"));
        ASSERT_EQ(client.command(QStringLiteral("raise front")), QStringLiteral("ok"));
        // The active window is set by the window manager, some time after the client has answered,
        // hence the wait.
        ASSERT_TRUE(eventually([&] { return activeWindow() == front; }));

        // The settings go into the temporary folder, so a run neither reads nor changes those of
        // the user.
        auto opened = platform::SystemServices::open({.defaultsFile = dir.filePath(QStringLiteral("settings.json"))});
        ASSERT_TRUE(opened) << qPrintable(opened.error());
        system = std::move(opened).value();
        engine = std::make_unique<capture::CaptureEngine>(system->services().screen);
    }

    xcb_window_t activeWindow()
    {
        const auto v = platform::x11::readCardinals(
            platform::x11::propertyReply(
                x->get(), platform::x11::requestProperty(x->get(), x->root(), x->atom("_NET_ACTIVE_WINDOW")))
                .get());
        // 0 stands for no active window. SetUp() has made sure that front is not 0, so the two
        // can't be equal by accident.
        return v.empty() ? 0 : v[0];
    }

    xcb_window_t inputFocus()
    {
        // This asks the server for the keyboard focus itself, which is separate from the active
        // window that the window manager publishes. The reply is the caller's to free; it is null
        // on an error, which free() accepts and which reads as 0.
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr);
        const xcb_window_t focus = reply ? reply->focus : 0;
        std::free(reply);
        return focus;
    }

    bool keyboardIsFree() { return testsupport::keyboardIsFree(*x); }

    QImage rootPicture(QRect r) { return testsupport::rootPicture(*x, r); }

    // The key reports the client has sent so far, after a round trip through it.
    QStringList clientKeys()
    {
        client.command(QStringLiteral("noop"));
        return client.keyReports();
    }

    // Freezes the displays with the real engine and covers them with a selection.
    void select()
    {
        // The optional is empty until the callback has run, and the result in it tells success
        // from failure. The wait therefore ends on a failed freeze as well, and the assertion
        // after it says so.
        std::optional<capture::CaptureResult<std::vector<capture::FrozenDisplay>>> frozen;
        engine->freezeDisplays({}, [&](auto result) { frozen = std::move(result); });
        ASSERT_TRUE(eventually([&] { return frozen.has_value(); }, 10000));
        ASSERT_TRUE(*frozen) << "the freeze failed";
        // Outcomes are appended, not stored in a single slot, so a selection that reported twice
        // would show as a size of 2.
        selector = area::makeAreaSelector(std::move(frozen->value()), system->services(), *engine,
                                          [this](area::AreaSelector::Outcome o) { outcomes.push_back(std::move(o)); });
        ASSERT_EQ(selector->panels().size(), 1u);
        selector->begin();
        ASSERT_TRUE(selector->panels()[0]->isVisible());
        // The panel is up when it covers the pointer: X tells it of the pointer's moves.
        ASSERT_TRUE(eventually([&] {
            // A move sent before the panel is mapped goes to some other window, so it is sent
            // again on every poll. Its exit code is ignored because the next round tries again.
            run({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40")});
            return canvas().pointer() == QPointF(40, 40);
        }));
    }
    // Only for use after select(): until then selector is null.
    area::AreaCanvas& canvas() { return *selector->canvases().at(0); }

    // A drag with the real pointer from (100, 100) to (300, 250).
    void drag(bool withCtrl)
    {
        // The selection comes out 300 - 100 = 200 wide and 250 - 100 = 150 high. The pointer must
        // have arrived before the button goes down, as the press fixes the first corner.
        ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}));
        ASSERT_TRUE(eventually([&] { return canvas().pointer() == QPointF(100, 100); }));
        ASSERT_TRUE(run({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(eventually([&] { return canvas().drag().has_value(); }));
        // Checked while the button is down, because a click is when a window manager may activate
        // the window under the pointer.
        EXPECT_EQ(activeWindow(), front) << "at mouse-down";
        ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("250")}));
        ASSERT_TRUE(eventually([&] { return canvas().drag()->corner == QPointF(300, 250); }));
        // Ctrl goes down only after the drag has reached its far corner, so the modifier held at
        // the release decides, not the one at the press.
        if (withCtrl) {
            ASSERT_TRUE(run({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
        }
        ASSERT_TRUE(run({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(eventually([&] { return !outcomes.empty(); }));
        // The server keeps the key down until it is told otherwise, and a Ctrl left behind would
        // change the keys that later tests send.
        if (withCtrl) {
            ASSERT_TRUE(run({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        }
    }

    std::unique_ptr<Connection> x = Connection::open();
    QTemporaryDir dir;
    testsupport::TestClient client;
    quint32 front = 0;
    // The engine is made from the system's screen service, and the selector from the services and
    // the engine. Members are destroyed in reverse order, so each of the three goes before what it
    // was made from; keep this order.
    std::unique_ptr<platform::SystemServices> system;
    std::unique_ptr<capture::CaptureEngine> engine;
    std::unique_ptr<area::AreaSelector> selector;
    std::vector<area::AreaSelector::Outcome> outcomes;
};

} // namespace

TEST_F(AreaSelectorX11, ADragCopiesTheFrozenPixelsAndTheApplicationInFrontStaysActive)
{
    const QRect area(100, 100, 200, 150);
    // Taken before select(), because afterwards the panel covers the root window and the picture
    // would show the selection's own drawing.
    const QImage before = rootPicture(area);
    ASSERT_FALSE(before.isNull());
    const xcb_window_t focus = inputFocus();
    select();
    EXPECT_EQ(activeWindow(), front) << "after begin";
    // A grab sends the keys to the selector while the focus stays where it was, so the application
    // in front sees no change of focus.
    EXPECT_EQ(inputFocus(), focus) << "the keyboard is grabbed, not focused";
    EXPECT_FALSE(keyboardIsFree());
    drag(false);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].captured);
    EXPECT_FALSE(outcomes[0].markUp);
    const QImage got = outcomes[0].captured->image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), area.size());
    // Counting gives one failure with a total instead of up to 200 * 150 = 30000 messages. The
    // mask drops the top byte, which carries no colour in RGB32. Inside the loops x is a column
    // and hides the fixture's connection.
    int differing = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            differing += (got.pixel(x, y) & 0xffffff) != (before.pixel(x, y) & 0xffffff);
    EXPECT_EQ(differing, 0);
    const quint32 display = system->services().screen.screens().at(0).displayID.value_or(0);
    // The captured source must carry the same id as the catalogue gives for this display and
    // rectangle.
    EXPECT_EQ(outcomes[0].captured->source.id, engine->catalogue().makeAreaSource(display, QRectF(area)).id);
    EXPECT_EQ(activeWindow(), front) << "after the selection";
    EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
}

// The drag is the one of the test above, where markUp stays false; only the held modifier differs.
TEST_F(AreaSelectorX11, CtrlHeldAtMouseUpAsksForMarkUp)
{
    select();
    drag(true);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].captured);
    EXPECT_TRUE(outcomes[0].markUp);
}

TEST_F(AreaSelectorX11, KeysAreOursUntilEscapeAndThenReachTheApplicationAgain)
{
    select();
    ASSERT_TRUE(run({QStringLiteral("key"), QStringLiteral("x")}));
    ASSERT_TRUE(run({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([&] { return !outcomes.empty(); }));
    EXPECT_FALSE(outcomes[0].captured);
    EXPECT_TRUE(selector->panels().empty());
    EXPECT_TRUE(keyboardIsFree());
    ASSERT_TRUE(run({QStringLiteral("key"), QStringLiteral("a")}));
    // Waiting for A also settles the question of X: it was pressed earlier, so had it leaked, its
    // report would be there by the time A's is.
    EXPECT_TRUE(eventually([&] { return clientKeys().filter(QStringLiteral("key A ")).size() == 1; }));
    EXPECT_TRUE(clientKeys().filter(QStringLiteral("key X ")).isEmpty()) << "a key during the selection leaked";
    EXPECT_EQ(activeWindow(), front);
}

// Z held, with the X server repeating it under our keyboard grab: the loupe switches once per hold.
TEST_F(AreaSelectorX11, AHeldZSwitchesTheLoupeOnce)
{
    using namespace std::chrono_literals;
    // Without the server's repeat a held key is a single press, and the test would pass without
    // proving anything.
    ASSERT_TRUE(testsupport::serverRepeatsKeys());
    select();
    int wrong = 0;
    for (int hold = 0; hold < 20; ++hold) {
        SCOPED_TRACE(hold);
        // Each hold starts from the state that the previous one left, so switches are counted
        // against that and not against a fixed value.
        const bool before = canvas().loupeOn;
        int switches = 0;
        bool last = before;
        // Sees a change only against the value read last, so it is called during the hold and
        // during the wait after it. One switch gives 1; a repeat taken for a new press would flip
        // the loupe again and give 2 or more.
        const auto count = [&] {
            if (canvas().loupeOn != last) {
                ++switches;
                last = canvas().loupeOn;
            }
        };
        ASSERT_TRUE(testsupport::holdKey(QStringLiteral("z"), 1500ms, count));
        // The release, and anything the server still had to send, through our loop.
        ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("41")}));
        ASSERT_TRUE(eventually([&] {
            count();
            return canvas().pointer() == QPointF(40, 41);
        }));
        // Back to row 40, so that the move to (40, 41) after the next hold is a real change.
        // Waiting for a point where the pointer already stands would succeed at once and flush
        // nothing.
        ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40")}));
        ASSERT_TRUE(eventually([&] { return canvas().pointer() == QPointF(40, 40); }));
        count();
        wrong += switches != 1;
        EXPECT_EQ(switches, 1);
    }
    EXPECT_EQ(wrong, 0) << "holds that did not switch the loupe exactly once";
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(AreaSelectorX11, LosingTheKeyboardEndsTheSelection)
{
    select();
    // Another client unmaps the panel: the server ends the grab with it.
    xcb_unmap_window(x->get(), xcb_window_t(selector->panels()[0]->winId()));
    x->sync();
    // No key or click follows, so the selector has to end by itself, and with no image.
    ASSERT_TRUE(eventually([&] { return !outcomes.empty(); }));
    EXPECT_FALSE(outcomes[0].captured);
    EXPECT_TRUE(keyboardIsFree());
}

TEST_F(AreaSelectorX11, TheHintStandsAboveTheDesktopsPanel)
{
    BottomDock dock(40);
    // The window manager shrinks the work area some time after the dock is mapped. Selecting
    // earlier could place the hint by the old area.
    ASSERT_TRUE(eventually([&] {
        const auto area = system->services().workArea.current();
        return area && area->bottom() == 1080 - 40;
    })) << "the window manager leaves the panel's strut out of the work area";
    select();
    // QRect::bottom() is the last row inside, so + 1 gives the edge. The dock begins at 1080 - 40
    // = 1040, and the hint must end at 1012, 28 pixels above it.
    EXPECT_EQ(canvas().hint()->geometry().bottom() + 1, 1080 - 40 - 28);
}

TEST_F(AreaSelectorX11, TheLoupeShowsTheFrozenPixelsOfAnXtermAsTheyAre)
{
    // xterm's pixels come from X with a zero spare byte: a see-through loupe would show them brighter.
    QProcess xterm;
    // The colours are fixed so that the expected pixels are known, and cat waits for input, which
    // keeps the terminal open and blank.
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-display"), testsupport::sharedXServer->display(), QStringLiteral("-geometry"),
                 QStringLiteral("50x12+700+500"), QStringLiteral("-bg"), QStringLiteral("#3a6ea5"),
                 QStringLiteral("-fg"), QStringLiteral("white"), QStringLiteral("-e"), QStringLiteral("cat")});
    ASSERT_TRUE(xterm.waitForStarted());
    const QRect term(700, 500, 200, 100); // well inside its 50 x 12 cells
    const QRgb background = qRgb(0x3a, 0x6e, 0xa5);
    ASSERT_TRUE(eventually(
        [&] {
            const QImage shown = rootPicture(term);
            // A blank spot away from the text cursor, at (850, 580) on the screen. Once it has the
            // background colour, xterm has painted itself and the display can be frozen.
            return !shown.isNull() && (shown.pixel(150, 80) & 0xffffff) == (background & 0xffffff);
        },
        10000));
    std::optional<capture::CaptureResult<std::vector<capture::FrozenDisplay>>> frozen;
    engine->freezeDisplays({}, [&](auto result) { frozen = std::move(result); });
    ASSERT_TRUE(eventually([&] { return frozen.has_value(); }, 10000));
    ASSERT_TRUE(*frozen && !frozen->value().empty());
    const QImage picture = frozen->value().front().image;

    area::AreaLoupe loupe(picture);
    // The text cursor at the top-left corner gives the cells more than one colour.
    for (const QPoint target : {QPoint(706, 506), QPoint(850, 560)}) {
        // (706, 506) lies at the text cursor and (850, 560) on plain background, so both mixed and
        // even colours are compared.
        loupe.aim(target, std::nullopt);
        const QImage shown = loupe.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // 126 is 21 cells of 6 pixels, with the target in cell 10. The probe for offset 0 is then
        // at 10 * 6 + 3 = 63, for -1 at 9 * 6 + 2 = 56 and for 2 at 12 * 6 + 3 = 75. A grab of
        // another size would make these positions wrong.
        ASSERT_EQ(shown.size(), QSize(126, 126));
        // A point in each of the 5 x 5 cells around the target clear of the grid and of the target's
        // frame, which reaches into the cells before it at their far side.
        const auto inside = [](int d) { return (10 + d) * 6 + (d < 0 ? 2 : 3); };
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint cell(inside(dx), inside(dy));
                const QPoint pixel = target + QPoint(dx, dy);
                // QColor made from a QRgb ignores the alpha byte, so only red, green and blue are
                // compared.
                EXPECT_EQ(QColor(shown.pixel(cell)), QColor(picture.pixel(pixel)))
                    << "cell " << dx << "," << dy << " around " << target.x() << "," << target.y();
            }
    }
    // When an assertion returns early, QProcess's destructor kills the terminal instead.
    xterm.kill();
    xterm.waitForFinished();
}

TEST(X11WorkArea, TheCurrentDesktopsAreaOrTheFirstDesktopsWhenItHasNone)
{
    using platform::x11::workAreaOf;
    // Four values for each desktop: x, y, width, height. Desktop 1 starts at index 4 and gives 0,
    // 30, 1920, 1050; desktop 5 would start at index 20, past the 8 values, and falls back to the
    // first.
    const std::vector<uint32_t> two{0, 0, 1920, 1040, 0, 30, 1920, 1050};
    struct Case {
        const char* name;
        std::vector<uint32_t> areas;
        std::optional<uint32_t> desktop;
        std::optional<QRect> expected;
    };
    // The last four cases have no usable area at all: nothing, three values where four are needed,
    // a width of 0, and an x that doesn't fit a signed coordinate. They must give no rectangle
    // rather than a made-up one.
    const Case cases[] = {
        {"the current desktop", two, 1, QRect(0, 30, 1920, 1050)},
        {"no current desktop", two, std::nullopt, QRect(0, 0, 1920, 1040)},
        {"a desktop past the list", two, 5, QRect(0, 0, 1920, 1040)},
        {"no property", {}, 0, std::nullopt},
        {"a short property", {0, 0, 1920}, 0, std::nullopt},
        {"an empty area", {0, 0, 0, 1040}, 0, std::nullopt},
        {"values no coordinate holds", {0xFFFFFFFF, 0, 1920, 1040}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workAreaOf(c.areas, c.desktop), c.expected) << c.name;
}
