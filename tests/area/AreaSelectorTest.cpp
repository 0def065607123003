/*
 * Runs whole area selections on fakes for the keyboard, the settings and the screen, and checks
 * which panels appear, how keys and drags change them, and the one outcome that ends a selection,
 * with a captured crop or without. Tests built on Selection set up its fakes first, then call
 * begun(), send events and read `outcomes`. The file also covers the two functions at either end
 * of that path: areaScreens(), which pairs screens with displays, and cropFrozenImage(), which
 * cuts the pixels out of the frozen frame.
 */
#include "area/AreaSelector.h"
#include "area/AreaCanvas.h"
#include "area/AreaScreens.h"
#include "capture/CaptureEngine.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeKeyboardGrab.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakeScreen.h"
#include "fakes/FakeServices.h"
#include "platform/SpareMemory.h"
#include "platform/StoredKeys.h"

#include <QApplication>
#include <QColorSpace>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace area;

namespace {

// These are the codes that handleKey() takes. A native scan code is such a code plus the layout's
// scanCodeOffset, as the test that sends real key events shows.
constexpr quint32 escape = 53, space = 49, left = 123, zKey = 6;

// Each pixel's colour tells its position, so a crop from the wrong place shows up: pixel (10, 5)
// has red 10 and green 5. The pattern repeats every 256 pixels.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    return image;
}

void mouse(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, p, w.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(&w, &event);
}

AreaKey down(quint32 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
{
    return {true, code, modifiers, repeat};
}
AreaKey up(quint32 code, bool repeat = false)
{
    return {false, code, {}, repeat};
}

// Two screens side by side: display 1 at 1x (800 × 600), display 2 at 2x (640 × 480 points).
struct Selection {
    Selection()
    {
        // Gives the keys their US letters, by which the selector finds Z. Tests for another layout
        // clear these keys first.
        layout.useUSLetters();
        frozen = {{1, picture({800, 600}), 1}, {2, picture({1280, 960}), 2}};
        // Screen 1 loses its lowest 40 points to a panel, as 560 of its 600 are available; screen
        // 2 is available as a whole. Screen 2 begins at x = 800 on the desktop, while its canvas
        // counts from 0.
        screens = {{1, {0, 0, 800, 600}, {0, 0, 800, 560}}, {2, {800, 0, 640, 480}, {800, 0, 640, 480}}};
    }
    AreaSelector& make()
    {
        // Both callbacks capture `this` and the services refer to the members, so a Selection has
        // to stay where it is once the selector is made.
        selector = std::make_unique<AreaSelector>(
            frozen, screens, AreaSelector::Services{defaults, layout, grab, engine, [this] { return pointer; }, spare},
            [this](AreaSelector::Outcome o) { outcomes.push_back(std::move(o)); });
        return *selector;
    }
    AreaSelector& begun()
    {
        make().begin();
        return *selector;
    }
    AreaCanvas& canvas(size_t i) { return *selector->canvases().at(i); }
    // A complete drag, after which the selection has its outcome. The modifiers go with the
    // release alone, which is enough for the mark-up key to count.
    void dragOn(size_t i, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        AreaCanvas& c = canvas(i);
        mouse(c, QEvent::MouseButtonPress, from);
        mouse(c, QEvent::MouseMove, to);
        mouse(c, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
    }

    fakes::FakeDefaults defaults;
    fakes::FakeKeyboardLayout layout;
    fakes::FakeKeyboardGrab grab;
    fakes::FakeScreen screen;
    capture::CaptureEngine engine{screen};
    fakes::FakeClock clock;
    platform::SpareMemory spare{clock};
    QPoint pointer{100, 100};
    std::vector<capture::FrozenDisplay> frozen;
    std::vector<AreaScreen> screens;
    // Declared after the fakes and so destroyed before them: a selector that is still running
    // gives the keyboard back to `grab` as it goes.
    std::unique_ptr<AreaSelector> selector;
    std::vector<AreaSelector::Outcome> outcomes;
};

} // namespace

TEST(CropFrozenImage, GivesExactlyTheWholePixelsAsAnOpaqueSRGBImage)
{
    // This format has an alpha channel, so the crop has to change it to come out opaque.
    QImage source = picture({100, 50}).convertToFormat(QImage::Format_ARGB32);
    source.setColorSpace(QColorSpace::SRgb);
    // Across, the rectangle runs from 10.5 to 30.7. The left edge is rounded down to 10 and the
    // right edge up to 31, so pixels that are only partly covered are kept.
    const auto crop = cropFrozenImage(source, QRectF(10.5, 5, 20.2, 10));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), QSize(21, 10)); // 10 .. 31
    EXPECT_FALSE(crop->hasAlphaChannel());
    EXPECT_EQ(crop->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(crop->pixel(0, 0), source.pixel(10, 5));
    EXPECT_EQ(crop->pixel(20, 9), source.pixel(30, 14));

    // Only 10 columns and 10 rows of this rectangle lie within the 100 by 50 image. One that
    // starts just past the last column, or has no width, gives no crop at all.
    const auto cut = cropFrozenImage(source, QRectF(90, 40, 30, 30));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QSize(10, 10));
    EXPECT_FALSE(cropFrozenImage(source, QRectF(100, 0, 10, 10)));
    EXPECT_FALSE(cropFrozenImage(source, QRectF(5, 5, 0, 10)));
}

// The crop as it was made before frames were shared: a converted copy of the whole pixels.
QImage copiedCrop(const QImage& image, const QRectF& rect)
{
    // QRect takes the last pixel inside as its second corner, hence the - 1 after rounding up: a
    // right edge of 30.7 becomes 31, and the last column is 30.
    const QRect whole(QPoint(int(std::floor(rect.left())), int(std::floor(rect.top()))),
                      QPoint(int(std::ceil(rect.right())) - 1, int(std::ceil(rect.bottom())) - 1));
    return image.copy(whole & image.rect()).convertToFormat(QImage::Format_RGB32);
}

// A frozen frame is opaque sRGB: the whole frame and large parts of it are its own pixels, shared;
// small parts are copied, so that they do not keep the frame. Either way the pixels are the copy's.
TEST(CropFrozenImage, SharesTheFrozenPixelsOfLargeCropsAndCopiesSmallOnes)
{
    // A display at 2x: 640 x 480 points.
    QImage frame = picture({1280, 960});
    frame.setColorSpace(QColorSpace::SRgb);
    // The last two rows stand on either side of the limit: 640 by 480 is exactly a quarter of 1280
    // by 960 and is still shared, while the small part, 121 by 80 once rounded outwards, is
    // copied.
    const struct {
        const char* name;
        QRectF rect; // pixels: points times two
        bool shared;
    } cases[] = {
        {"the whole frame", QRectF(0, 0, 1280, 960), true},
        {"past the frame's edges", QRectF(-4, -2, 1300, 980), true},
        {"a large part at half points", QRectF(2 * 10.5, 2 * 20.25, 2 * 500.5, 2 * 300.25), true},
        {"a quarter of the frame", QRectF(2 * 5, 2 * 7, 640, 480), true},
        {"a small part", QRectF(2 * 100.5, 2 * 50, 2 * 60.25, 2 * 40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto crop = cropFrozenImage(frame, c.rect);
        ASSERT_TRUE(crop);
        const QImage expected = copiedCrop(frame, c.rect);
        EXPECT_EQ(crop->size(), expected.size());
        EXPECT_EQ(crop->format(), QImage::Format_RGB32);
        EXPECT_EQ(crop->colorSpace(), QColorSpace(QColorSpace::SRgb));
        EXPECT_EQ(*crop, expected) << "pixel for pixel";
        const QRect r = c.rect.toAlignedRect() & frame.rect();
        // Where the crop's first pixel lies in the frame, at 4 bytes a pixel. A crop that starts
        // at this address shares the frame's memory; one with its own copy cannot. constScanLine()
        // is used because scanLine() could detach the frame and move its pixels.
        const uchar* corner = frame.constScanLine(r.top()) + r.left() * 4;
        EXPECT_EQ(crop->constBits() == corner, c.shared);
    }

    // Drawing on a shared crop leaves the frame as it was.
    auto crop = cropFrozenImage(frame, QRectF(0, 0, 1000, 900));
    ASSERT_TRUE(crop);
    // A deep copy. A plain assignment would share the frame's pixels and so compare equal even if
    // fill() had written into them.
    const QImage before = frame.copy();
    crop->fill(Qt::red);
    EXPECT_EQ(frame, before);
    // The frame may go first: the crop keeps its pixels.
    auto kept = cropFrozenImage(frame, QRectF(8, 8, 1000, 900));
    // Made while the frame still exists, since the next line gives it up.
    const QImage copy = copiedCrop(frame, QRectF(8, 8, 1000, 900));
    // Drops the test's own hold on the frame, so the pixels last only if the crop itself keeps
    // them alive.
    frame = QImage();
    EXPECT_EQ(*kept, copy);
}

// A small crop's memory serves the next crop once the first has gone, and never while it is held.
TEST(CropFrozenImage, SmallCropsUseTheMemoryOfCropsThatHaveGone)
{
    QImage frame = picture({1280, 960});
    frame.setColorSpace(QColorSpace::SRgb);
    const QRectF small(2 * 100, 2 * 50, 2 * 60, 2 * 40);
    const QRectF smaller(2 * 30, 2 * 20, 2 * 50, 2 * 30);
    auto first = cropFrozenImage(frame, small);
    ASSERT_TRUE(first);
    auto held = cropFrozenImage(frame, small);
    ASSERT_TRUE(held);
    const uchar* firstBits = first->constBits();
    EXPECT_NE(held->constBits(), firstBits) << "both are held";
    // Frees a block of 120 by 80 pixels. The next crop needs 100 by 60, fits into it and so starts
    // at the same address.
    first.reset();
    auto next = cropFrozenImage(frame, smaller);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->constBits(), firstBits);
    EXPECT_EQ(*next, copiedCrop(frame, smaller));
    // The crop that was held all along must still show its own pixels, or the reuse would have
    // written over memory in use.
    EXPECT_EQ(*held, copiedCrop(frame, small));
    // A free block too small is left for a new one.
    next.reset();
    // At 300 by 200 pixels this is still a small crop, but it does not fit the free block of 120
    // by 80.
    const auto larger = cropFrozenImage(frame, QRectF(0, 0, 2 * 150, 2 * 100));
    ASSERT_TRUE(larger);
    EXPECT_NE(larger->constBits(), firstBits);
    EXPECT_EQ(*larger, copiedCrop(frame, QRectF(0, 0, 2 * 150, 2 * 100)));
}

TEST(AreaSelector, CoversEachDisplayThatHasAScreenAndGrabsTheKeyboardForThePanelUnderTheMouse)
{
    Selection s;
    s.frozen.push_back({3, picture({10, 10}), 1}); // its screen is gone
    // On the desktop this lies on screen 2, which starts at x = 800, so its canvas sees the
    // pointer at (100, 100).
    s.pointer = QPoint(900, 100);
    AreaSelector& selector = s.begun();
    ASSERT_EQ(selector.panels().size(), 2u);
    EXPECT_EQ(selector.panels()[1]->geometry(), QRect(800, 0, 640, 480));
    EXPECT_EQ(selector.panels()[0]->windowTitle(), QStringLiteral("Capture Area"));
    EXPECT_EQ(s.grab.held, selector.panels()[1]->winId());
    EXPECT_EQ(s.canvas(1).pointer(), QPointF(100, 100));
    EXPECT_FALSE(s.canvas(0).pointer());
    // The available part ends 40 above the screen's bottom, and the hint keeps its gap of 28 above
    // that.
    EXPECT_EQ(s.canvas(0).hint()->geometry().bottom() + 1, 600 - 40 - 28) << "above the 40-point panel";
    EXPECT_TRUE(s.outcomes.empty());
}

TEST(AreaSelector, WithTheMouseOnNoScreenTheFirstPanelTakesTheKeysWithoutACrosshair)
{
    Selection s;
    s.pointer = QPoint(-500, -500);
    AreaSelector& selector = s.begun();
    // One panel has to hold the keyboard even when the mouse is on none of them, or Escape could
    // not end the selection.
    EXPECT_EQ(s.grab.held, selector.panels()[0]->winId());
    EXPECT_FALSE(s.canvas(0).pointer());
    EXPECT_FALSE(s.canvas(1).pointer());
}

TEST(AreaSelector, WithoutPanelsOrWithoutTheKeyboardItCancelsAtOnce)
{
    Selection none;
    // With no screen to pair with a frozen display no panel can be made, and the selection ends at
    // once instead of running unseen.
    none.screens.clear();
    none.begun();
    ASSERT_EQ(none.outcomes.size(), 1u);
    EXPECT_FALSE(none.outcomes[0].captured);

    Selection refused;
    refused.grab.refuse = true;
    refused.begun();
    ASSERT_EQ(refused.outcomes.size(), 1u);
    EXPECT_FALSE(refused.outcomes[0].captured);
    // The panels are gone as well: without the keyboard they would cover the screens with no
    // Escape to close them.
    EXPECT_TRUE(refused.selector->panels().empty());
}

TEST(AreaSelector, AreasUnderFourPointsAreCancelledAndLargerOnesCaptured)
{
    struct Case {
        double widthPoints;
        bool captured;
    };
    // Display 2 has 2 pixels per point: 7 pixels (3.5 points) is too narrow, 8 is enough.
    for (const Case c : {Case{3.5, false}, Case{4, true}, Case{0, false}}) {
        Selection s;
        s.begun();
        // For 3.5 points the drag runs from pixel 200 to pixel 207, a width of 7; for 4 points it
        // is 8. The height of 200 pixels is well above the limit, so the width alone decides.
        s.dragOn(1, {100, 100}, {100 + c.widthPoints, 200});
        ASSERT_EQ(s.outcomes.size(), 1u) << c.widthPoints;
        EXPECT_EQ(bool(s.outcomes[0].captured), c.captured) << c.widthPoints;
        // The keyboard is given back in both cases, captured or cancelled.
        EXPECT_FALSE(s.grab.isHeld());
    }
}

TEST(AreaSelector, ACaptureIsTheCropWithItsAreaSourceAndTheMarkUpKey)
{
    Selection s;
    s.begun();
    s.dragOn(1, {10, 20}, {110, 70}, Qt::ControlModifier);
    ASSERT_EQ(s.outcomes.size(), 1u);
    const auto& frame = s.outcomes[0].captured;
    ASSERT_TRUE(frame);
    EXPECT_TRUE(s.outcomes[0].markUp);
    EXPECT_EQ(frame->image.size(), QSize(200, 100));
    // Point (10, 20) on the canvas is pixel (20, 40) at scale 2. The screen's place on the
    // desktop, 800 to the right, plays no part in the crop.
    EXPECT_EQ(frame->image.pixel(0, 0), s.frozen[1].image.pixel(20, 40));
    EXPECT_EQ(frame->scale, 2);
    // The source names the area in points, 100 by 50, although the image has 200 by 100 pixels.
    // Making the source again for the same display and area gives the same id, so the two can be
    // compared.
    EXPECT_EQ(frame->source.id, s.engine.catalogue().makeAreaSource(2, QRectF(10, 20, 100, 50)).id);
    EXPECT_EQ(frame->marks, 0);

    Selection plain;
    plain.begun();
    plain.dragOn(0, {10, 20}, {110, 70});
    ASSERT_TRUE(plain.outcomes.at(0).captured);
    EXPECT_FALSE(plain.outcomes[0].markUp);
}

TEST(AreaSelector, EscapeAlwaysCancelsAndTheOutcomeIsReportedOnce)
{
    Selection s;
    AreaSelector& selector = s.begun();
    selector.handleKey(up(escape));
    EXPECT_TRUE(s.outcomes.empty()) << "the key-up does nothing";
    // Held modifiers do not matter for Escape, unlike for Z and the arrows.
    selector.handleKey(down(escape, Qt::ControlModifier));
    ASSERT_EQ(s.outcomes.size(), 1u);
    EXPECT_FALSE(s.outcomes[0].captured);
    EXPECT_TRUE(selector.panels().empty());
    EXPECT_EQ(s.grab.releases, 1);
    // Tries to end the finished selection again, directly and by key; the count of outcomes has to
    // stay at one.
    selector.conclude({});
    selector.handleKey(down(escape));
    EXPECT_EQ(s.outcomes.size(), 1u);
}

TEST(AreaSelector, ZTogglesTheLoupeOnceAndTheNextSelectionStartsThatWay)
{
    Selection s;
    AreaSelector& selector = s.begun();
    EXPECT_TRUE(s.canvas(0).loupeOn) << "absent reads as on";
    selector.handleKey(down(zKey, Qt::ControlModifier));
    EXPECT_TRUE(s.canvas(0).loupeOn) << "Ctrl-Z does nothing";
    // Shift does not stop the toggle as Ctrl does. One key press changes the canvases of both
    // displays.
    selector.handleKey(down(zKey, Qt::ShiftModifier));
    EXPECT_FALSE(s.canvas(0).loupeOn);
    EXPECT_FALSE(s.canvas(1).loupeOn);
    selector.handleKey(down(zKey, {}, true));
    selector.handleKey(down(zKey, {}, true));
    EXPECT_FALSE(s.canvas(1).loupeOn) << "repeats are ignored";
    // The new state is stored while the selection is still running, before conclude().
    EXPECT_EQ(s.defaults.boolValue(platform::stored::areaLoupe.name), false);
    selector.conclude({});

    // Makes a second selector on the same settings without beginning it. Its canvases exist from
    // construction and already have the stored state.
    s.make();
    EXPECT_FALSE(s.canvas(0).loupeOn);
}

// What decides is asciiCapable. When it is true the letter on the key counts, so code 16 toggles
// the loupe and code 6, where the US has Z, does nothing. When it is false no key gives a Latin z,
// and the US position is used in its place.
TEST(AreaSelector, ZIsMatchedByPositionOnlyOnLayoutsWithoutLatinLetters)
{
    Selection latin;
    latin.layout.keys.clear();
    latin.layout.setLetter(16, QStringLiteral("z")); // a German keyboard: Z where the US has Y
    latin.layout.asciiCapable = true;
    AreaSelector& selector = latin.begun();
    selector.handleKey(down(zKey));
    EXPECT_TRUE(latin.canvas(0).loupeOn);
    selector.handleKey(down(16));
    EXPECT_FALSE(latin.canvas(0).loupeOn);

    Selection cyrillic;
    cyrillic.layout.keys.clear();
    cyrillic.layout.setLetter(zKey, QStringLiteral("я"));
    cyrillic.layout.asciiCapable = false;
    cyrillic.begun().handleKey(down(zKey));
    EXPECT_FALSE(cyrillic.canvas(0).loupeOn);
}

TEST(AreaSelector, SpaceCarriesOnlyDuringADragUntilItsRealRelease)
{
    Selection s;
    AreaSelector& selector = s.begun();
    selector.handleKey(down(space));
    EXPECT_FALSE(s.canvas(0).carrying) << "before a mouse-down";
    AreaCanvas& c = s.canvas(0);
    mouse(c, QEvent::MouseButtonPress, {100, 100});
    mouse(c, QEvent::MouseMove, {200, 200});
    selector.handleKey(down(space));
    EXPECT_TRUE(c.carrying);
    selector.handleKey(up(space, true)); // X11's repeat arrives as release and press
    selector.handleKey(down(space, {}, true));
    EXPECT_TRUE(c.carrying);
    mouse(c, QEvent::MouseMove, {250, 200});
    // The corner went from 200 to 250 while carrying, so the left edge moved by the same 50 and
    // the size stayed.
    EXPECT_EQ(c.drag()->rect(), QRectF(150, 100, 100, 100));
    selector.handleKey(up(space));
    EXPECT_FALSE(c.carrying);
    selector.handleKey(down(left));
    // With Space released the arrow resizes: the corner goes from 250 to 249 and the width from
    // 100 to 99.
    EXPECT_EQ(c.drag()->rect(), QRectF(150, 100, 99, 100));
    // With Alt held the arrow is not taken, so the width stays at 99.
    selector.handleKey(down(left, Qt::AltModifier));
    EXPECT_EQ(c.drag()->rect().width(), 99);
}

TEST(AreaSelector, KeysArriveThroughThePanelByScanCode)
{
    Selection s;
    AreaSelector& selector = s.begun();
    // The scan code is built from the layout's offset, which the path from the panel to
    // handleKey() has to take off again for the code to match.
    QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, zKey + s.layout.scanCodeOffset, 0, 0, QStringLiteral("z"));
    QApplication::sendEvent(selector.panels()[0], &z);
    EXPECT_FALSE(s.canvas(0).loupeOn);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, escape + s.layout.scanCodeOffset, 0, 0);
    QApplication::sendEvent(selector.panels()[0], &esc);
    EXPECT_EQ(s.outcomes.size(), 1u);
}

TEST(AreaSelector, ADragOnOneDisplayClearsTheOthersPointer)
{
    Selection s;
    s.begun();
    // Leaves a pointer on the second display. The press on the first has to clear it, so that only
    // the display with the drag goes on showing one.
    s.canvas(1).movePointer(QPointF(50, 50));
    mouse(s.canvas(0), QEvent::MouseButtonPress, {100, 100});
    EXPECT_FALSE(s.canvas(1).pointer());
    EXPECT_TRUE(s.outcomes.empty());
}

TEST(AreaSelector, LosingTheKeyboardCancelsAfterTheEventAtHand)
{
    Selection s;
    s.begun();
    s.grab.takeAway();
    // Nothing is reported from within the loss itself; the cancel waits in the event queue, so the
    // test has to let the loop run before it looks.
    EXPECT_TRUE(s.outcomes.empty());
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(s.outcomes.size(), 1u);
    EXPECT_FALSE(s.outcomes[0].captured);
}

TEST(AreaSelector, DroppingARunningSelectionReleasesTheKeyboard)
{
    Selection s;
    s.begun();
    ASSERT_TRUE(s.grab.isHeld());
    // No cancel comes first here: destroying the selector must be enough to release the keyboard,
    // or other windows would get no keys.
    s.selector.reset();
    EXPECT_FALSE(s.grab.isHeld());
}

TEST(AreaScreens, PairEachScreenWithItsDisplayAndCutItsAvailablePartToTheWorkArea)
{
    using Screens = std::vector<platform::ScreenInfo>;
    // The second screen has no display ID. It has to come through with the ID still empty and not
    // be left out.
    const Screens two{{1, QStringLiteral("A")}, {std::nullopt, QStringLiteral("B")}};
    const std::vector<QRect> frames{{0, 0, 800, 600}, {800, 0, 640, 480}};
    struct Case {
        const char* name;
        std::optional<QRectF> workArea;
        QRect firstAvailable;
        QRect secondAvailable;
    };
    // Each available part is the screen's frame cut to the work area. The bottom panel's area ends
    // at 560, which shortens the first screen from 600 but not the second, which ends at 480. The
    // left panel takes 30 of 800 points and leaves 770. A fraction is rounded inwards, 559.5 to
    // 559, so that no point of the panel counts as free.
    const Case cases[] = {
        {"no work area: whole screens", std::nullopt, {0, 0, 800, 600}, {800, 0, 640, 480}},
        // One rectangle for the desktop: a panel 40 high under the taller screen spares the shorter one.
        {"a bottom panel", QRectF(0, 0, 1440, 560), {0, 0, 800, 560}, {800, 0, 640, 480}},
        {"a left panel", QRectF(30, 0, 1410, 600), {30, 0, 770, 600}, {800, 0, 640, 480}},
        {"a partial point is the panel's", QRectF(0, 0, 1440, 559.5), {0, 0, 800, 559}, {800, 0, 640, 480}},
        {"a work area that misses a screen leaves it whole",
         QRectF(0, 0, 800, 560),
         {0, 0, 800, 560},
         {800, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const auto screens = areaScreens(two, frames, c.workArea);
        ASSERT_EQ(screens.size(), 2u) << c.name;
        EXPECT_EQ(screens[0].displayID, 1u) << c.name;
        EXPECT_EQ(screens[1].displayID, std::nullopt) << c.name;
        EXPECT_EQ(screens[0].frame, frames[0]) << c.name;
        EXPECT_EQ(screens[0].available, c.firstAvailable) << c.name;
        EXPECT_EQ(screens[1].available, c.secondAvailable) << c.name;
    }
    // With two screens but one frame the list ends with the shorter of the two.
    EXPECT_EQ(areaScreens(two, {frames[0]}, std::nullopt).size(), 1u) << "a screen gone between the two reads";
}

TEST(AreaScreens, TheSelectorFromServicesUsesTheirKeyboardSettingsAndWorkArea)
{
    fakes::FakeServices fake;
    const QRect frame = QGuiApplication::primaryScreen()->geometry();
    fake.screen.addDisplay({.id = 7, .frame = frame});
    // Takes 50 points off the bottom of the desktop. They reach the canvas by way of the services,
    // and the hint stands 28 above them.
    fake.workArea.area = QRectF(frame.adjusted(0, 0, 0, -50));
    fake.keyboardLayout.useUSLetters();
    capture::CaptureEngine engine(fake.screen);
    std::vector<AreaSelector::Outcome> outcomes;
    const std::vector<capture::FrozenDisplay> frozen{{7, picture(frame.size()), 1}};
    auto selector = makeAreaSelector(frozen, fake.services(), engine,
                                     [&](AreaSelector::Outcome o) { outcomes.push_back(std::move(o)); });
    selector->begin();
    ASSERT_EQ(selector->panels().size(), 1u);
    EXPECT_EQ(selector->panels()[0]->geometry(), frame);
    EXPECT_EQ(fake.keyboardGrab.held, selector->panels()[0]->winId());
    EXPECT_EQ(selector->canvases()[0]->hint()->geometry().bottom() + 1, frame.height() - 50 - 28);
    selector->handleKey(down(zKey));
    EXPECT_EQ(fake.defaults.boolValue(platform::stored::areaLoupe.name), false);
    selector->handleKey(down(escape));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(fake.keyboardGrab.isHeld());
}

TEST(AreaSelector, TheOwnerMayDropItFromInsideTheOutcome)
{
    // From a key on the panel, from the mouse-up on a canvas and from a lost keyboard.
    for (int way = 0; way < 3; ++way) {
        Selection s;
        int reports = 0;
        s.selector = std::make_unique<AreaSelector>(
            s.frozen, s.screens,
            AreaSelector::Services{s.defaults, s.layout, s.grab, s.engine, [&] { return s.pointer; }, s.spare},
            [&](AreaSelector::Outcome) {
                ++reports;
                // Destroys the selector while its own report is still running, so after calling
                // out it may not touch its members again, and neither may the panel or canvas
                // whose event led there.
                s.selector.reset();
            });
        s.selector->begin();
        AreaPanel* panel = s.selector->panels()[0];
        if (way == 0) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, escape + s.layout.scanCodeOffset, 0, 0);
            QApplication::sendEvent(panel, &esc);
        } else if (way == 1) {
            s.dragOn(0, {10, 10}, {100, 100});
        } else {
            s.grab.takeAway();
            // A lost keyboard is reported through the event queue, unlike the key and the
            // mouse-up, which report before their calls return.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(reports, 1) << way;
        EXPECT_FALSE(s.selector) << way;
        EXPECT_FALSE(s.grab.isHeld()) << way;
        QCoreApplication::processEvents(); // the panels' deferred deletion
    }
}
