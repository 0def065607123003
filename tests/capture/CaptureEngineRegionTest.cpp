/*
 * Checks two engine calls on a pair of displays with different scales. A region shot takes a
 * rectangle of one display, shows our own windows in it and rounds its corners. A freeze takes a
 * full picture of every display, leaves our windows out, and gives either the whole list or an
 * error. Both look up the displays first and take screenshots afterwards, so tests can fail, hold
 * or cancel either stage.
 */
#include "EngineTestSupport.h"

using namespace capture;
using namespace enginetest;

namespace {

const QColor leftBackground = background;
// Differs from the left display's colour, so a picture taken from the wrong display shows up in a
// background probe.
const QColor rightBackground(0x60, 0x40, 0x20);

// The displays lie side by side: the second starts at x 1440, where the first ends. Window
// positions are in this common space, while a frozen picture counts pixels from its own display's
// corner.
class Region : public EngineTest {
protected:
    void SetUp() override
    {
        screen.addDisplay({1, QRectF(0, 0, 1440, 900), 2.0, leftBackground});
        screen.addDisplay({2, QRectF(1440, 0, 1920, 1080), 1.0, rightBackground});
        screen.addApplication(application(editorPID, QStringLiteral("Editor")));
        screen.addApplication(application(ownPID, QStringLiteral("Quillbox")));
    }

    // The radius is given in points, like the rectangle, and grows with the display's scale.
    CaptureResult<CapturedFrame> region(quint32 display, const QRectF& rect, double radius)
    {
        CaptureSource panel;
        panel.id = QStringLiteral("picker");
        return await<CapturedFrame>([&](auto done) { engine.captureRegion(display, rect, panel, radius, token, done); });
    }
    CaptureResult<std::vector<FrozenDisplay>> freeze()
    {
        return await<std::vector<FrozenDisplay>>([&](auto done) { engine.freezeDisplays(token, done); });
    }
};

// A radius of 18 points is 36 pixels at scale 2, and two probes on the diagonal pin it down. Pixel
// (8, 8) lies about 39 from the arc's centre at (36, 36), so it is cut away; with an unscaled
// radius of 18 it would be opaque. Pixel (12, 12) lies about 33 from the centre, so it stays; with
// a radius of 72 it would be clear.
TEST_F(Region, PickerPanelIsTakenWithItsRoundedCorners)
{
    // Our own panel, 300 x 200 pt at (100, 100) on a display of scale 2.
    screen.addWindow(window(5, ownPID, QRectF(100, 100, 300, 200), QStringLiteral("Picker"), Qt::white));
    const auto frame = region(1, QRectF(100, 100, 300, 200), 18);
    ASSERT_TRUE(frame);
    const QImage& image = frame->image;
    ASSERT_EQ(image.size(), QSize(600, 400));
    EXPECT_EQ(frame->scale, 2.0);
    EXPECT_EQ(frame->source.id, QStringLiteral("picker"));
    EXPECT_EQ(image.pixelColor(300, 200), QColor(Qt::white)) << "our own panel shows";
    // Corners of 36 px: clear at the very corner and just inside the arc, opaque where the arc ends.
    for (const QPoint corner : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 399), QPoint(599, 399)}) {
        EXPECT_EQ(alphaAt(image, corner.x(), corner.y()), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(alphaAt(image, 8, 8), 0) << "inside the 36 px corner";
    EXPECT_EQ(alphaAt(image, 0, 40), 255) << "below the 36 px corner";
    EXPECT_EQ(alphaAt(image, 40, 0), 255) << "beside the 36 px corner";
    EXPECT_EQ(alphaAt(image, 12, 12), 255) << "a 36 px corner, not a larger one";
}

// 500 points would be 1000 pixels, but the limit is half the height of 100, so 50. Pixel (2, 50)
// is then inside the left half circle, while (10, 10) lies about 56 from its centre and is clear.
TEST_F(Region, LargeRadiusGivesACapsule)
{
    screen.addWindow(window(5, editorPID, QRectF(0, 0, 200, 50), QStringLiteral("Bar"), Qt::white));
    const auto frame = region(1, QRectF(0, 0, 200, 50), 500);
    ASSERT_TRUE(frame) << "a large radius is no error";
    const QImage& image = frame->image;
    ASSERT_EQ(image.size(), QSize(400, 100));
    EXPECT_EQ(alphaAt(image, 0, 0), 0);
    EXPECT_EQ(alphaAt(image, 2, 50), 255) << "the ends are half circles";
    EXPECT_EQ(alphaAt(image, 10, 10), 0);
    EXPECT_EQ(alphaAt(image, 200, 0), 255) << "a straight top in the middle";
    EXPECT_EQ(alphaAt(image, 397, 50), 255);
}

TEST_F(Region, RegionFailures)
{
    const auto gone = region(9, QRectF(0, 0, 10, 10), 0);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().is(CaptureFailure::missingSource));

    screen.failScreenshots(FakeScreen::declinedError());
    const auto refused = region(1, QRectF(0, 0, 10, 10), 0);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isUserDeclined());

    // The cancelled case comes last because it uses up the shared token. Screenshots are still set
    // to fail, but the call is stopped at the listing and never gets that far.
    screen.holdNextListing();
    const auto cancelled = cancelInFlight<CapturedFrame>(screen, token, [&](auto done) {
        engine.captureRegion(1, QRectF(0, 0, 10, 10), CaptureSource{}, 0, token, done);
    });
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
}

// On the left, the document covers pixels 0 to 400 and the note 200 to 600. Pixel 300 is in both
// and shows the document; pixel 500 is only in the note and shows the background. The picker
// starts at 1500 - 1440 = 60 on the right display, so pixel (100, 100) there would hit it if it
// were not left out.
TEST_F(Region, FreezeTakesEveryDisplayAtItsOwnScaleWithoutOurWindows)
{
    screen.addWindow(window(5, editorPID, QRectF(0, 0, 200, 200), QStringLiteral("Doc"), Qt::yellow));
    screen.addWindow(window(6, ownPID, QRectF(100, 100, 200, 200), QStringLiteral("Note"), Qt::magenta));
    screen.addWindow(window(7, ownPID, QRectF(1500, 50, 100, 100), QStringLiteral("Picker"), Qt::magenta));

    const auto frozen = freeze();
    ASSERT_TRUE(frozen);
    ASSERT_EQ(frozen->size(), 2u);
    const FrozenDisplay& left = (*frozen)[0];
    const FrozenDisplay& right = (*frozen)[1];
    EXPECT_EQ(left.id, 1u);
    EXPECT_EQ(left.scale, 2.0);
    EXPECT_EQ(left.image.size(), QSize(2880, 1800));
    EXPECT_EQ(right.id, 2u);
    EXPECT_EQ(right.scale, 1.0);
    EXPECT_EQ(right.image.size(), QSize(1920, 1080));

    EXPECT_EQ(left.image.pixelColor(100, 100), QColor(Qt::yellow));
    EXPECT_EQ(left.image.pixelColor(300, 300), QColor(Qt::yellow)) << "the note is absent";
    EXPECT_EQ(left.image.pixelColor(500, 500), leftBackground) << "the note is absent";
    EXPECT_EQ(right.image.pixelColor(100, 100), rightBackground) << "the picker is absent";
    // One shot for each display, with none spent on single windows.
    EXPECT_EQ(screen.screenshotsMade(), 2);
}

// The count of 2 proves that the first display was already done when the cancel came. Its picture
// is dropped: a caller never gets a partial list.
TEST_F(Region, CancelledDuringTheSecondDisplayGivesNoList)
{
    screen.holdScreenshot(2);
    const auto frozen = cancelInFlight<std::vector<FrozenDisplay>>(
        screen, token, [&](auto done) { engine.freezeDisplays(token, done); });
    EXPECT_EQ(screen.screenshotsMade(), 2);
    ASSERT_FALSE(frozen);
    EXPECT_TRUE(frozen.error().isCancelled());
}

// The first two cases need displays other than the fixture's, so each has its own screen and
// engine. The engine is declared after its screen and is therefore destroyed before it.
TEST_F(Region, FreezeFailures)
{
    FakeScreen none;
    CaptureEngine noneEngine(none);
    const auto noDisplay = await<std::vector<FrozenDisplay>>([&](auto done) { noneEngine.freezeDisplays(token, done); });
    ASSERT_FALSE(noDisplay);
    EXPECT_TRUE(noDisplay.error().is(CaptureFailure::missingSource));

    FakeScreen zero;
    zero.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
    // One display without width is enough to fail the whole freeze, although the first display is
    // sound.
    zero.addDisplay({2, QRectF(1440, 0, 0, 900), 1.0});
    CaptureEngine zeroEngine(zero);
    const auto sizeless = await<std::vector<FrozenDisplay>>([&](auto done) { zeroEngine.freezeDisplays(token, done); });
    ASSERT_FALSE(sizeless);
    EXPECT_TRUE(sizeless.error().is(CaptureFailure::emptyFrame));

    screen.returnEmptyScreenshots(true);
    const auto empty = freeze();
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().is(CaptureFailure::emptyFrame));
    // The count starts at 0 for the fixture's screen, as the shots above belong to other fakes.
    // The second display is not tried once the first has failed.
    EXPECT_EQ(screen.screenshotsMade(), 1) << "the first failure ends the freeze";
    screen.returnEmptyScreenshots(false);

    screen.failScreenshots(FakeScreen::declinedError());
    const auto refused = freeze();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().isUserDeclined());

    screen.failListings(FakeScreen::declinedError());
    const auto unlisted = freeze();
    ASSERT_FALSE(unlisted);
    EXPECT_TRUE(unlisted.error().isUserDeclined());
}

} // namespace
