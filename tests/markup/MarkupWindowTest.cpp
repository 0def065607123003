// The markup window: where it opens, how the backdrop panel grows it, and its ways out.

#include "MarkupFixtures.h"
#include "MarkupPlatform.h"

#include "fakes/FakeServices.h"
#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/window/BackdropColorPanel.h"
#include "markup/window/BackdropViews.h"
#include "markup/window/MarkupToolbar.h"
#include "markup/window/MarkupWindow.h"
#include "support/DesktopFont.h"
#include "support/Settle.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

using namespace markup;
using namespace markup::fixtures;

namespace {

// The expected numbers follow one scheme: the picture in points (pixels / scale) is scaled down
// where needed, gets 40 of margin in each direction, and 114 more in height that is not canvas.
// The result never goes below 920 x 474 unless the screen is narrower, and it is centred in the
// visible area. For the 1.5 capture, 1500 x 900 pixels are 1000 x 600 points, so the window is
// 1040 x 754 and x = 1920 + (1920 - 1040) / 2 = 2360.
TEST(MarkupWindowFrame, FitsThePictureInTheVisibleAreaNeverAboveItsSizeInPoints)
{
    struct Case {
        const char* name;
        QRectF visible;
        QSize pixels;
        double scale;
        QRectF frame;
    } cases[] = {
        // z = 710 / 900: 1136 + 40 wide, 750 + 114 tall, centred.
        {"a retina capture on a laptop", {0, 0, 1512, 944}, {2880, 1800}, 2, {168, 40, 1176, 864}},
        {"a tiny picture gets the smallest window", {0, 0, 1512, 944}, {200, 100}, 1, {296, 235, 920, 474}},
        {"a screen narrower than the smallest window", {0, 0, 800, 600}, {200, 100}, 1, {0, 63, 800, 474}},
        {"a 1.5 capture on a second screen", {1920, 0, 1920, 1080}, {1500, 900}, 1.5, {2360, 163, 1040, 754}},
        // z = 666 / 3000 by the height; the width keeps its minimum.
        {"a tall picture", {0, 0, 1440, 900}, {1000, 3000}, 1, {260, 40, 920, 820}},
        // z = 1280 / 4000 by the width: 1320 wide, 320 + 40 = 360 tall canvas.
        {"a panorama", {0, 25, 2560, 1415}, {4000, 1000}, 1, {620, 495, 1320, 474}},
    };
    for (const Case& c : cases) {
        // The function takes points, not pixels, so the division by the scale belongs to the
        // caller.
        const QRectF f = markupWindowFrame(c.visible, QSizeF(c.pixels) / c.scale);
        // The tolerance of half a point matters for the panorama, whose exact centring is 25 +
        // (1415 - 474) / 2 = 495.5 against the 495 in the table.
        EXPECT_NEAR(f.x(), c.frame.x(), 0.5) << c.name;
        EXPECT_NEAR(f.y(), c.frame.y(), 0.5) << c.name;
        EXPECT_NEAR(f.width(), c.frame.width(), 0.5) << c.name;
        EXPECT_NEAR(f.height(), c.frame.height(), 0.5) << c.name;
    }
}

// The panel asks for 288 more in width and a height of at least 714. The window grows around its
// centre first and is then pushed back inside the visible area. In the third case the centre is x
// = 1460, so the left edge would be 1460 - 604 = 856 and the right one 2064; the frame moves left
// to 1920 - 1208 = 712. Its top would be 337 - 357 = -20 and is held at 0.
TEST(MarkupWindowFrame, TheBackdropPanelGrowsTheWindowAroundItsCentreAsFarAsThereIsRoom)
{
    struct Case {
        const char* name;
        QRectF frame, visible, grown;
    } cases[] = {
        {"a small window in a large screen", {820, 483, 920, 474}, {0, 0, 2560, 1440}, {676, 363, 1208, 714}},
        {"a window as wide as the screen gains no width", {0, 100, 1512, 600}, {0, 0, 1512, 944}, {0, 43, 1512, 714}},
        {"a window near the right edge is kept inside", {1000, 100, 920, 474}, {0, 0, 1920, 1080}, {712, 0, 1208, 714}},
        {"a tall window only widens", {500, 50, 920, 800}, {0, 0, 1920, 1080}, {356, 50, 1208, 800}},
    };
    for (const Case& c : cases) {
        // The result carries the growth actually gained next to the frame, because at the edge of
        // a screen it can be less than was asked for. Shrinking by that amount is what restores
        // the old size exactly.
        const BackdropGrowth g = growForBackdrop(c.frame, c.visible);
        EXPECT_EQ(g.frame, c.grown) << c.name;
        // Closing gives the size back around the centre it then has.
        const QRectF back = shrinkAfterBackdrop(g.frame, g.grown);
        // The size comes back but not always the place: in the third case the centre has moved
        // from x = 1460 to 1316, and the window closes around the new one.
        EXPECT_EQ(back.size(), c.frame.size()) << c.name;
        EXPECT_EQ(back.center(), g.frame.center()) << c.name;
    }
}

capture::CapturedFrame displayFrame(QSize size = QSize(1200, 800), double scale = 1)
{
    capture::CapturedFrame f;
    f.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    f.image.fill(Qt::white);
    f.scale = scale;
    f.source.kind = capture::CaptureSource::Kind::display;
    f.source.title = QStringLiteral("Display");
    return f;
}

using markup::fixtures::Platform;

// A markup window on fake services that records what it reports: results gets one entry for each
// answer, with nullopt standing for a cancel, and handedBack gets the process ids passed to
// handBack. The default origin of 42 is the id the tests expect to find there.
struct Window {
    explicit Window(capture::CapturedFrame f = displayFrame(), std::optional<qint64> origin = 42)
        : window(s.services(), std::move(f), QStringLiteral("Clipboard + Quillbox"), std::nullopt, origin,
                 [this](std::optional<capture::CapturedFrame> result) { results.push_back(std::move(result)); })
    {
        // Replaced with a recorder so that a test sees which process would be handed the focus
        // without touching a real one.
        window.handBack = [this](qint64 pid) { handedBack.push_back(pid); };
    }
    MarkupEditor& editor() { return window.editor(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the canvas, the widget that would have them in use, so they pass through the
        // window's own handling on the way.
        QTest::keyClick(window.canvas(), Qt::Key(key), modifiers);
    }

    Platform s;
    std::vector<std::optional<capture::CapturedFrame>> results;
    std::vector<qint64> handedBack;
    // Declared last on purpose: it is built from the services in s and its callback writes to
    // results, so both must exist before it and outlive it.
    MarkupWindow window;
};

TEST(MarkupWindow, OpensSizedToThePictureOnTheScreenUnderThePointer)
{
    // Both scales end in the same fit, since the picture is too large either way. The canvas may
    // be 900 - 80 - 114 = 706 tall, leaving 666 for the picture, which makes 2400 x 1600 and 1200
    // x 800 points alike 999 x 666.
    for (const double scale : {1.0, 2.0}) {
        Window w(displayFrame(QSize(2400, 1600), scale));
        const QRectF visible(100, 50, 1400, 900);
        // Must be set before show(), which asks for the area when it places the window.
        w.window.pointerArea = [&] { return visible; };
        w.window.show();
        // No narrower than the toolbar needs for its texts in the font at hand.
        const int least = std::max(920, w.window.toolbar()->wholeWidth());
        EXPECT_EQ(QRectF(w.window.panel()->geometry()),
                  markupWindowFrame(visible, QSizeF(2400, 1600) / scale, least).toRect())
            << scale;
        EXPECT_TRUE(w.window.panel()->isVisible());
        EXPECT_EQ(w.window.panel()->windowTitle(), QStringLiteral("Mark Up"));
        EXPECT_EQ(w.s.panelWindows.levels, std::vector<bool>{true});
        // The 114 that the frame calculation adds to the canvas height has to match what the real
        // layout leaves over; if the toolbar's or footer's height changes, this ties the two
        // together.
        EXPECT_EQ(w.window.canvas()->height(), w.window.panel()->height() - 114);
    }
    // By default the window uses the screen under the pointer.
    Window w;
    w.window.show();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(w.window.panel()->geometry(), markupWindowFrame(screen->availableGeometry(), QSizeF(1200, 800),
                                                              std::max(920, w.window.toolbar()->wholeWidth()))
                                                .toRect());
}

TEST(MarkupWindow, InTheDesktopsFontASmallPicturesWindowShowsTheToolbarsHintsAndResetWhole)
{
    // Comes before the window so that the toolbar measures its texts in this font when the width
    // is worked out.
    const testsupport::DesktopFont font;
    ASSERT_TRUE(font.active()) << "DejaVu Sans is not installed";
    Window w(displayFrame(QSize(600, 400)));
    w.window.pointerArea = [] { return QRectF(0, 0, 1920, 1200); };
    w.window.show();
    const MarkupToolbar* bar = w.window.toolbar();
    EXPECT_GE(w.window.panel()->width(), 920);
    for (const MarkTool tool : {MarkTool::blur, MarkTool::crop}) {
        w.editor().choices().setTool(tool);
        // Reset is expected with the crop tool alone, and a crop is set so that there is something
        // to reset.
        if (tool == MarkTool::crop)
            w.editor().setCrop(QRectF(10, 10, 300, 200));
        // One turn of the event loop lets the layout requests posted by the tool change run;
        // without it the widths below would be the old ones.
        QTest::qWait(0);
        const look::LineLabel* hint = bar->hint();
        // The label can show less than its full text when it is short of room, so equality here
        // means that nothing was cut.
        EXPECT_EQ(hint->shownText(), hint->text());
        EXPECT_EQ(hint->width(), hint->sizeHint().width()) << hint->text().toStdString();
        EXPECT_EQ(bar->resetButton()->isVisible(), tool == MarkTool::crop);
        // Redo is measured against the right edge with its margin of 14: a hint that pushed the
        // row too wide would show here first.
        EXPECT_LE(bar->redoButton()->geometry().right(), bar->width() - 14) << hint->text().toStdString();
    }
}

TEST(MarkupWindow, TheBackdropPanelGrowsAndShrinksTheWindow)
{
    Window w(displayFrame(QSize(200, 100)));
    const QRectF visible(0, 0, 2560, 1440);
    w.window.pointerArea = [&] { return visible; };
    // Growing asks for the visible area around the window's present frame, a different question
    // from pointerArea, which places the window on opening. Both are fixed so that the numbers do
    // not depend on the test machine's screen.
    w.window.visibleArea = [&](const QRectF&) { return visible; };
    w.window.show();
    // A small picture's window is 920 wide, or as wide as the toolbar's texts need in the font at hand.
    const int width = w.window.panel()->width();
    EXPECT_GE(width, 920);
    EXPECT_EQ(w.window.panel()->geometry(), QRectF(1280 - width / 2.0, 483, width, 474).toRect());
    EXPECT_TRUE(w.window.side()->isHidden());

    w.editor().choices().setShowingBackdrop(true);
    const int grown = width + BackdropPanel::width;
    // The centre stays at (1280, 720): the height goes from 474 to 714, so the top moves from 483
    // to 720 - 357 = 363.
    EXPECT_EQ(w.window.panel()->geometry(), QRectF(1280 - grown / 2.0, 363, grown, 714).toRect());
    EXPECT_FALSE(w.window.side()->isHidden());
    // The window has its new size at once, but the widgets inside take theirs when the pending
    // layout has run.
    testsupport::settle();
    EXPECT_EQ(w.window.side()->width(), BackdropPanel::width);
    // All of the added width goes to the side panel, so the picture does not change its place or
    // zoom when the panel opens.
    EXPECT_EQ(w.window.canvas()->width(), width);

    w.window.panel()->move(700, 400);
    w.editor().choices().setShowingBackdrop(false);
    // Shrinking works from where the user has moved the window, not from the frame it had on
    // opening. Vertically the centre is 400 + 357 = 757, so the top becomes 757 - 237 = 520.
    EXPECT_EQ(w.window.panel()->geometry(), QRect(700 + BackdropPanel::width / 2, 520, width, 474));
    EXPECT_TRUE(w.window.side()->isHidden());
}

// Rendering the thumbnail is skipped while nobody can see it, done at once when the panel opens,
// and afterwards put off until the event loop runs, so that several changes share one rendering.
TEST(MarkupWindow, TheThumbnailFollowsTheMarksOnlyWhileThePanelShows)
{
    Window w;
    w.window.show();
    w.editor().addMark(box(QRectF(100, 100, 300, 200)));
    testsupport::settle();
    EXPECT_TRUE(w.window.thumbnail().image().isNull());

    w.editor().choices().setShowingBackdrop(true);
    // Read without settling first: the picture has to be there as soon as the panel is.
    const QImage first = w.window.thumbnail().image();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(std::max(first.width(), first.height()), 160);
    // The red box shows in the thumbnail.
    EXPECT_EQ(QColor(first.pixel(first.width() * 100 / 1200, first.height() * 200 / 800)).red(), 255);

    // Backdrop settings alone leave it as it was; a burst of mark changes renders once.
    int renders = 0;
    QObject::connect(&w.window.thumbnail(), &BackdropThumbnail::changed, [&] { ++renders; });
    w.editor().backdrop().editBackdrop(backdropWrites::margin(0.2));
    testsupport::settle();
    EXPECT_EQ(renders, 0);
    w.editor().addMark(box(QRectF(500, 500, 100, 100)));
    w.editor().setColor(MarkColor::blue);
    w.editor().addMark(box(QRectF(700, 500, 100, 100)));
    // Still nothing after three changes, as the event loop has not run since the first of them.
    EXPECT_EQ(renders, 0);
    testsupport::settle();
    EXPECT_EQ(renders, 1);
}

TEST(MarkupWindow, TheCopyCountsOnlyTheMarksItsPictureShows)
{
    Window w;
    w.window.show();
    w.editor().addMark(badge(QPointF(100, 100)));
    w.editor().addMark(box(QRectF(600, 200, 200, 100)));
    w.editor().addMark(box(QRectF(900, 600, 100, 100)));
    // The crop spans x 500 to 900 and y 150 to 450. The box at (600, 200) lies inside, the badge
    // at (100, 100) is left of it, and the box at (900, 600) is below it.
    w.editor().setCrop(QRectF(500, 150, 400, 300));
    QTest::mouseClick(w.window.copyButton(), Qt::LeftButton);
    ASSERT_EQ(w.results.size(), 1u);
    ASSERT_TRUE(w.results[0].has_value());
    EXPECT_EQ(w.results[0]->image.size(), QSize(400, 300));
    EXPECT_EQ(w.results[0]->marks, 1) << "the badge and the lower box lie outside the crop";
    // The badge is the document's only number, and with it cropped away the copy has none for a
    // later picture to continue from.
    EXPECT_EQ(w.results[0]->lastNumber, std::nullopt);
}

// Walks through the whole exchange: copy() hands over a frame and locks the window until
// copyFinished() answers. A failure unlocks it with the marks intact, and a success closes it and
// hands back to the origin. Handing back happens once, so the origin is cleared with it.
TEST(MarkupWindow, CopyHandsOverTheMarkedUpPictureOnceAndWaitsForTheAnswer)
{
    Window w;
    w.window.show();
    // Handing back follows our window being the active one, which a window manager decides.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.panel()));
    w.editor().addMark(badge(QPointF(300, 300)));
    w.editor().addMark(box(QRectF(600, 200, 200, 100)));
    QTest::mouseClick(w.window.copyButton(), Qt::LeftButton);
    ASSERT_EQ(w.results.size(), 1u);
    ASSERT_TRUE(w.results[0].has_value());
    const capture::CapturedFrame& copied = *w.results[0];
    EXPECT_EQ(copied.marks, 2);
    EXPECT_EQ(copied.lastNumber, 1);
    EXPECT_EQ(copied.image.size(), QSize(1200, 800));
    EXPECT_EQ(copied.source.title, QStringLiteral("Display"));
    EXPECT_NE(copied.image.pixel(300, 300), qRgb(255, 255, 255));
    EXPECT_TRUE(w.window.copying());

    // While the copy is delivered: no second copy, no cancel, no keys.
    QTest::mouseClick(w.window.copyButton(), Qt::LeftButton);
    w.window.copy();
    w.window.cancel();
    w.key(Qt::Key_Z, Qt::ControlModifier);
    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.results.size(), 1u);
    // Undo is a key like the others; had it got through, the document would differ from the
    // picture being delivered.
    EXPECT_EQ(w.editor().document().marks.size(), 2);

    // A failed copy keeps every mark for another try.
    w.window.copyFinished(false);
    EXPECT_FALSE(w.window.copying());
    EXPECT_TRUE(w.window.panel()->isVisible());
    w.key(Qt::Key_Return);
    ASSERT_EQ(w.results.size(), 2u);
    EXPECT_EQ(w.results[1]->marks, 2);

    w.window.copyFinished(true);
    EXPECT_FALSE(w.window.panel()->isVisible());
    EXPECT_EQ(w.handedBack, std::vector<qint64>{42});
    EXPECT_FALSE(w.window.origin().has_value());
    // An answer nobody waits for does nothing.
    w.window.copyFinished(true);
    EXPECT_EQ(w.handedBack.size(), 1u);
}

// Counts the events that reach a widget past the window's own filter.
struct Seen : QObject {
    QList<QEvent::Type> types;
    // Returns false so that the event goes on to the widget as if nobody had looked.
    bool eventFilter(QObject*, QEvent* event) override
    {
        types.append(event->type());
        return false;
    }
};

// Input that would start something is held back during a copy, while releases and moves get
// through, so that a drag or key press begun before the copy can still come to its end.
TEST(MarkupWindow, WhileCopyingPressesKeysAndScrollingAreDroppedButReleasesAndMovesPass)
{
    Window w;
    w.window.show();
    QWidget* canvas = w.window.canvas();
    Seen seen;
    // Qt asks the filter installed last on an object first, so this one would see a press before
    // any older filter of the canvas. It stays empty only if the event is stopped before it
    // reaches the canvas's own filters.
    canvas->installEventFilter(&seen);
    w.window.copy();
    ASSERT_TRUE(w.window.copying());
    const QPointF at(100, 100);
    const QPointF global = canvas->mapToGlobal(at);
    struct Case {
        QEvent::Type type;
        bool passes;
    } cases[] = {
        {QEvent::MouseButtonPress, false},  {QEvent::MouseButtonDblClick, false},
        {QEvent::KeyPress, false},          {QEvent::Wheel, false},
        {QEvent::MouseButtonRelease, true}, {QEvent::MouseMove, true},
        {QEvent::KeyRelease, true},
    };
    for (const Case& c : cases) {
        seen.types.clear();
        std::unique_ptr<QEvent> event;
        if (c.type == QEvent::KeyPress || c.type == QEvent::KeyRelease)
            event = std::make_unique<QKeyEvent>(c.type, Qt::Key_Z, Qt::ControlModifier);
        else if (c.type == QEvent::Wheel)
            event = std::make_unique<QWheelEvent>(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                  Qt::NoScrollPhase, false);
        else
            event = std::make_unique<QMouseEvent>(c.type, at, global, Qt::LeftButton,
                                                  c.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                  Qt::NoModifier);
        // sendEvent delivers before it returns, so the list can be checked right away.
        QApplication::sendEvent(canvas, event.get());
        EXPECT_EQ(seen.types.contains(c.type), c.passes) << c.type;
    }
    // Answered, the window takes input again.
    w.window.copyFinished(false);
    seen.types.clear();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at.toPoint());
    EXPECT_TRUE(seen.types.contains(QEvent::MouseButtonPress));
}

TEST(MarkupWindow, ACopyOnTheBackdropHasTheSizeTheFooterShows)
{
    Window w;
    w.window.show();
    w.editor().setCrop(QRectF(100, 100, 600, 400));
    w.editor().backdrop().toggleBackdrop();
    // Taken before the copy, from the same crop and backdrop settings the rendering will use, so
    // the two calculations are compared on equal terms.
    const QSizeF expected = w.editor().backdrop().outputSize();
    w.window.copy();
    ASSERT_EQ(w.results.size(), 1u);
    ASSERT_TRUE(w.results[0].has_value());
    EXPECT_EQ(w.results[0]->image.size(), expected.toSize());
}

// With a null image there is nothing to render, so copy() must give up before it enters the
// copying state; otherwise the window would wait for an answer that never comes.
TEST(MarkupWindow, APictureThatCannotBeRenderedBeepsAndStays)
{
    capture::CapturedFrame broken = displayFrame();
    broken.image = QImage();
    Window w(broken);
    w.window.copy();
    EXPECT_TRUE(w.results.empty());
    EXPECT_EQ(w.s.beeper.beeps, 1);
    EXPECT_FALSE(w.window.copying());
}

// Each way out must lead to the same single nullopt result. The colour panel is one shared object,
// so a window that left it listening would carry over into the next case.
TEST(MarkupWindow, CancelHandsBackNothingClosesTheColourPanelAndEndsTheWindow)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> cancel;
    } cases[] = {
        {"the Cancel button", [](Window& w) { QTest::mouseClick(w.window.cancelButton(), Qt::LeftButton); }},
        {"Esc", [](Window& w) { w.key(Qt::Key_Escape); }},
        {"closing the window", [](Window& w) { w.window.panel()->close(); }},
    };
    for (const Case& c : cases) {
        Window w;
        w.window.show();
        // Handing back follows our window being the active one, which a window manager decides.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.panel()));
        w.editor().choices().setShowingBackdrop(true);
        w.window.backdropPanel()->chooseCustomLook();
        ASSERT_TRUE(BackdropColorPanel::shared().listening());
        w.editor().choices().setShowingBackdrop(false);
        // Hiding the panel closes the colour panel too; open it again for the cancel.
        EXPECT_FALSE(BackdropColorPanel::shared().listening()) << c.name;
        // Opened while the backdrop panel is hidden, so that ending the window is what closes it
        // this time.
        w.window.backdropPanel()->chooseCustomLook();
        c.cancel(w);
        ASSERT_EQ(w.results.size(), 1u) << c.name;
        EXPECT_FALSE(w.results[0].has_value()) << c.name;
        EXPECT_FALSE(BackdropColorPanel::shared().listening()) << c.name;
        EXPECT_FALSE(w.window.panel()->isVisible()) << c.name;
        EXPECT_EQ(w.handedBack, std::vector<qint64>{42}) << c.name;
        // Once ended, neither call may report again: the receiver gets exactly one result for a
        // cancelled window.
        w.window.cancel();
        w.window.copy();
        EXPECT_EQ(w.results.size(), 1u) << c.name;
    }
}

TEST(MarkupWindow, EscFirstLetsGoOfTheSelection)
{
    Window w;
    w.window.show();
    const Mark mark = box(QRectF(100, 100, 300, 200));
    w.editor().addMark(mark);
    w.editor().select(mark.id());
    // With a mark selected, Esc is used up by dropping the selection. Only an Esc with nothing
    // selected cancels, as the cancel test shows.
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(w.editor().choices().selection().has_value());
    EXPECT_TRUE(w.results.empty());
    EXPECT_TRUE(w.window.panel()->isVisible());
}

} // namespace
