/*
 * Runs still captures against a fake screen and checks pixels, sizes, scales and errors. A test
 * first puts windows on the screen or tells it how to fail, then starts an engine call through a
 * fixture helper, which waits for the callback and hands back its result. Probes then read single
 * pixels, so their coordinates are in pixels while windows and rectangles are in points; at scale
 * 2 a point spans two pixels. The fixture's helpers share one cancel token, so a test that cancels
 * it needs another token for work that should go on.
 */
#include "EngineTestSupport.h"

#include <cmath>
#include <limits>

using namespace capture;
using namespace enginetest;

namespace {

// The fill has to follow the constructor at once, because a QImage made from a size and format
// starts with uninitialised pixels.
QImage solid(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// The display behind the filter starts at the origin and takes the content's size, so a scale is
// the one thing a caller adds. Content size stays in points here; turning it into pixels is left
// to the engine.
platform::ContentFilter filterOf(QRectF content, double scale)
{
    platform::ContentFilter filter;
    filter.kind = platform::ContentFilter::Kind::display;
    filter.display = {1, QRectF(QPointF(0, 0), content.size()), int(content.width()), int(content.height())};
    filter.contentRect = content;
    filter.pointPixelScale = scale;
    return filter;
}

class Capture : public EngineTest {
protected:
    // At scale 2 this display gives 1600 x 1200 pixels, so a test that confused points with pixels
    // would see a size off by half.
    FakeScreen::Display display{1, QRectF(0, 0, 800, 600), 2.0};

    // Two applications are registered so that tests can tell foreign windows from our own: those
    // under ownPID are the ones a display or live area capture must leave out.
    void SetUp() override
    {
        screen.addDisplay(display);
        screen.addApplication(application(editorPID, QStringLiteral("Editor")));
        screen.addApplication(application(ownPID, QStringLiteral("Quillbox")));
    }

    // The id is built from the window's id, which lets a test match a frame to its source. The
    // hint is what decides whether a wholly clear picture counts as a failure.
    CaptureSource windowSourceOf(const FakeScreen::Window& w, std::optional<QString> hint = std::nullopt)
    {
        CaptureSource source;
        source.id = QStringLiteral("w-%1").arg(w.id);
        source.hint = std::move(hint);
        source.target = WindowTarget{screen.shareable(w)};
        return source;
    }

    // Passes an empty source, since these tests look only at geometry. Clips and radius are
    // applied to the finished shot, so an empty list and radius 0 give the plain rectangle.
    CaptureResult<CapturedFrame> rect(const platform::ContentFilter& filter, const std::vector<QRectF>& clips,
                                      const QRectF& r, double radius)
    {
        return await<CapturedFrame>(
            [&](auto done) { engine.captureRect(filter, clips, CaptureSource{}, r, radius, token, done); });
    }

    CaptureResult<QImage> clip(const QImage& image, const std::vector<QRectF>& clips, double radius)
    {
        return await<QImage>([&](auto done) { engine.clipImage(image, clips, radius, token, done); });
    }
};

// Each side is points times scale, rounded to the nearest pixel, and at least 1. So 100.25 x 2 =
// 200.5 becomes 201, 3.25 becomes 3, and 0.2 becomes 1 instead of 0. A zero, negative, infinite or
// NaN side or scale has no usable pixel size and must end in emptyFrame.
TEST_F(Capture, ScreenshotConfigurationCoversTheWholeFilterInPixels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QSizeF content;
        double scale;
        std::optional<QSize> pixels; // none: emptyFrame
    } cases[] = {
        {{1440, 900}, 2.0, QSize(2880, 1800)}, {{100.25, 50}, 2.0, QSize(201, 100)}, {{10.5, 3.25}, 1.0, QSize(11, 3)},
        {{0.2, 0.2}, 1.0, QSize(1, 1)},        {{1440, 900}, 0.0, std::nullopt},     {{1440, 900}, -1.0, std::nullopt},
        {{1440, 900}, nan, std::nullopt},      {{1440, 900}, inf, std::nullopt},     {{0, 900}, 1.0, std::nullopt},
        {{1440, -5}, 1.0, std::nullopt},       {{inf, 900}, 1.0, std::nullopt},      {{1440, nan}, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto configuration = engine.makeScreenshotConfiguration(
            filterOf(QRectF(QPointF(0, 0), c.content), c.scale));
        if (!c.pixels) {
            // The result is checked before error() is read, as an error exists only when there is
            // no configuration.
            ASSERT_FALSE(configuration) << c.content.width() << "x" << c.content.height() << "@" << c.scale;
            EXPECT_TRUE(configuration.error().is(CaptureFailure::emptyFrame));
            continue;
        }
        ASSERT_TRUE(configuration) << c.content.width() << "x" << c.content.height() << "@" << c.scale;
        EXPECT_EQ(QSize(configuration->width, configuration->height), *c.pixels);
        // No source rectangle means that the shot covers the whole filter.
        EXPECT_FALSE(configuration->sourceRect);
    }
}

// The source rectangle goes to the screen in points exactly as asked, fraction included, while the
// output size is rounded as for a whole filter. With 100.25 x 50 at scale 2, the width is asked as
// 100.25 points and delivered as 201 pixels.
TEST_F(Capture, RectangleIsTakenAtItsOwnPixelSize)
{
    struct Case {
        QRectF rect;
        double scale;
        QSize pixels;
    } cases[] = {
        {QRectF(10, 20, 100.25, 50), 2.0, QSize(201, 100)},
        {QRectF(0, 0, 0.2, 0.2), 1.0, QSize(1, 1)},
    };
    for (const Case& c : cases) {
        const auto frame = rect(filterOf(QRectF(0, 0, 800, 600), c.scale), {}, c.rect, 0);
        ASSERT_TRUE(frame);
        // The latest recorded shot is the one this pass of the loop has just made.
        const auto& shot = screen.screenshots().back().configuration;
        EXPECT_EQ(QSize(shot.width, shot.height), c.pixels);
        EXPECT_EQ(shot.sourceRect, c.rect);
        EXPECT_EQ(frame->image.size(), c.pixels);
        EXPECT_EQ(frame->scale, c.scale);
        EXPECT_EQ(frame->marks, 0);
        EXPECT_FALSE(frame->lastNumber);
    }
}

// The rectangle starts at (10, 10), away from the display's corner, so that the two possible
// origins give different pictures. At scale 2 the left piece covers x 0 to 80 over the full
// height, and the strip covers x 120 to 200, y 0 to 40. Measured from the display, the left piece
// would end at x 60 and y 80, and the probes at (79, 50) and (5, 95) would come out clear.
TEST_F(Capture, ClipRectanglesAreMeasuredFromTheRectanglesTopLeft)
{
    screen.addWindow(window(1, editorPID, QRectF(0, 0, 800, 600), QStringLiteral("Canvas"), Qt::red));
    // Two pieces of a 100 x 50 pt rectangle: its left 40 pt, and a 40 x 20 strip at its top right.
    const auto frame = rect(screen.displayFilter(screen.shareable(display), {}, {}),
                            {QRectF(0, 0, 40, 50), QRectF(60, 0, 40, 20)}, QRectF(10, 10, 100, 50), 0);
    ASSERT_TRUE(frame);
    const QImage& image = frame->image;
    // A fatal check, because the probes below would read outside a smaller picture.
    ASSERT_EQ(image.size(), QSize(200, 100));
    // Either channel order will do, but the format must carry premultiplied alpha for the cut-away
    // parts.
    EXPECT_TRUE(image.format() == QImage::Format_RGBA8888_Premultiplied
                || image.format() == QImage::Format_ARGB32_Premultiplied);
    const struct {
        int x, y; // pixels
        bool opaque;
    } probes[] = {{5, 5, true},    {5, 95, true},   {79, 50, true},   {85, 10, false},
                  {150, 10, true}, {150, 35, true}, {150, 45, false}, {195, 95, false}};
    for (const auto& p : probes) {
        EXPECT_EQ(alphaAt(image, p.x, p.y), p.opaque ? 255 : 0) << p.x << "," << p.y;
        if (p.opaque)
            EXPECT_EQ(image.pixelColor(p.x, p.y), QColor(Qt::red)) << p.x << "," << p.y;
        else
            EXPECT_EQ(image.pixel(p.x, p.y), 0u) << p.x << "," << p.y;
    }
}

// The limit is min(20, 400) / 2 = 10. Row 15 on the left edge tells the two shapes apart: with
// radius 10 the straight edge has begun, while a 10 x 36 ellipse would still cut that pixel away.
// The probe at (19, 384) is the same point mirrored to the opposite corner, as 399 - 15 = 384.
TEST_F(Capture, CornerRadiusIsLimitedToHalfTheShorterSide)
{
    // 36 px on a 20 px wide picture: a semicircle of radius 10 at each end, not a 10 x 36 ellipse.
    const auto clipped = clip(solid(20, 400, Qt::green), {}, 36);
    ASSERT_TRUE(clipped);
    const QImage& image = *clipped;
    ASSERT_EQ(image.size(), QSize(20, 400));
    EXPECT_EQ(alphaAt(image, 0, 0), 0);
    EXPECT_EQ(alphaAt(image, 1, 1), 0);
    EXPECT_EQ(alphaAt(image, 19, 399), 0);
    EXPECT_EQ(alphaAt(image, 0, 15), 255) << "the straight edge starts 10 px down";
    EXPECT_EQ(alphaAt(image, 19, 384), 255);
    EXPECT_EQ(alphaAt(image, 10, 1), 255);
    EXPECT_EQ(alphaAt(image, 10, 200), 255);
}

// Equal cache keys show that the pixels were neither copied nor redrawn: a newly made or modified
// QImage gets another key. A negative radius counts as no radius, not as an error.
TEST_F(Capture, ClipWithNothingToDoGivesTheSameImage)
{
    const QImage image = solid(30, 20, Qt::blue);
    const auto clipped = clip(image, {}, 0);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->cacheKey(), image.cacheKey());
    const auto negative = clip(image, {}, -4);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->cacheKey(), image.cacheKey());
}

// The token is cancelled before the call, and the clip has real work to do. The outcome must be a
// cancellation, not a clipped picture that arrives anyway.
TEST_F(Capture, ClipOfACancelledTaskIsCancelled)
{
    token.cancel();
    const auto clipped = clip(solid(30, 20, Qt::blue), {QRectF(0, 0, 10, 10)}, 4);
    ASSERT_FALSE(clipped);
    EXPECT_TRUE(clipped.error().isCancelled());
}

// Transparent means that alpha is 0 in all pixels, whatever the colour. Opaque black guards
// against testing colour values instead of alpha, and formats without alpha count as opaque. A
// null image has no pixels to be clear, and the answer for it is false.
TEST_F(Capture, TransparencyTest)
{
    QImage onePixel = solid(8, 8, Qt::transparent, QImage::Format_ARGB32);
    // The only visible pixel is the last one, black with alpha 1 of 255. A scan that stopped
    // early, sampled the picture or allowed a tolerance would miss it.
    onePixel.setPixel(7, 7, qRgba(0, 0, 0, 1));
    QImage blackOpaque = solid(8, 8, Qt::black, QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const char* name;
        QImage image;
        bool transparent;
    } cases[] = {
        {"clear", solid(8, 8, Qt::transparent), true},
        {"clear, not premultiplied", solid(8, 8, Qt::transparent, QImage::Format_RGBA8888), true},
        {"one faint pixel", onePixel, false},
        {"opaque black", blackOpaque, false},
        {"no alpha channel", solid(8, 8, Qt::black, QImage::Format_RGB32), false},
        {"grey without alpha", solid(8, 8, Qt::black, QImage::Format_Grayscale8), false},
        {"null", QImage(), false},
    };
    for (const Case& c : cases) {
        const bool answer = awaitValue<bool>([&](auto done) { engine.isFullyTransparent(c.image, done); });
        EXPECT_EQ(answer, c.transparent) << c.name;
    }
}

// The second window covers the first one's top left 40 x 40 points, so a shot cut out of the
// display would be blue at (0, 0). Yellow there proves that the window was taken by itself. Its
// 120 x 80 points become 240 x 160 pixels at the display's scale of 2.
TEST_F(Capture, WindowIsTakenAloneAtTheDisplayScale)
{
    const auto w = window(5, editorPID, QRectF(100, 100, 120, 80), QStringLiteral("Doc"), Qt::yellow);
    screen.addWindow(w);
    screen.addWindow(window(6, editorPID, QRectF(90, 90, 50, 50), QStringLiteral("Over it"), Qt::blue));
    const CaptureSource source = windowSourceOf(w);
    const auto frame = capture(source);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(240, 160));
    EXPECT_EQ(frame->image.pixelColor(0, 0), QColor(Qt::yellow)) << "the covered corner shows the window";
    EXPECT_EQ(frame->scale, 2.0);
    EXPECT_EQ(frame->source.id, source.id);
    EXPECT_EQ(frame->marks, 0);
    EXPECT_FALSE(frame->lastNumber);
    EXPECT_EQ(screen.screenshots().back().filter.kind, platform::ContentFilter::Kind::window);
}

// The editor's window covers pixels 0 to 200 and ours 100 to 300, in both directions. Pixel 150
// lies in both and must show the editor's yellow from underneath; pixel 250 lies only in ours and
// must show the bare display.
TEST_F(Capture, DisplayFromTheCatalogueLeavesOutOurOwnWindows)
{
    screen.addWindow(window(7, editorPID, QRectF(0, 0, 100, 100), QStringLiteral("Doc"), Qt::yellow));
    screen.addWindow(window(8, ownPID, QRectF(50, 50, 100, 100), QStringLiteral("Note"), Qt::magenta));
    const auto listed = list();
    ASSERT_TRUE(listed);
    // The source comes from the catalogue rather than being built by hand, so the test covers the
    // path from listing to capture.
    const auto display_ = std::find_if(listed->begin(), listed->end(),
                                       [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::display; });
    ASSERT_NE(display_, listed->end());
    const auto frame = capture(*display_);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(1600, 1200));
    EXPECT_EQ(frame->image.pixelColor(20, 20), QColor(Qt::yellow));
    EXPECT_EQ(frame->image.pixelColor(250, 250), background) << "our note is left out";
    EXPECT_EQ(frame->image.pixelColor(150, 150), QColor(Qt::yellow));
}

// A clear picture is a failure only when the source carries a hint that its window may not be
// drawing. Without a hint the same clear picture is accepted, since a window can really be
// transparent.
TEST_F(Capture, HintedWindowThatComesBackClearIsAnEmptyFrame)
{
    auto minimised = window(9, editorPID, QRectF(0, 0, 50, 40), QStringLiteral("Minimised"));
    minimised.picture = solid(50, 40, Qt::transparent);
    minimised.onScreen = false;
    screen.addWindow(minimised);
    struct Case {
        const char* name;
        std::optional<QString> hint;
        bool empty;
    } cases[] = {
        {"off screen", sources::offScreenHint, true},
        {"application hidden", sources::appHiddenHint, true},
        {"no hint", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto frame = capture(windowSourceOf(minimised, c.hint));
        EXPECT_EQ(!frame, c.empty) << c.name;
        if (!frame)
            EXPECT_TRUE(frame.error().is(CaptureFailure::emptyFrame)) << c.name;
        else
            EXPECT_EQ(frame->image.size(), QSize(100, 80)) << c.name;
    }

    // The copy stays off screen and keeps a truthful hint, but now has content. This shows that
    // the hint alone doesn't reject a window: the pixels decide. It needs its own id to be a
    // separate window beside the first.
    auto shown = minimised;
    shown.id = 10;
    shown.picture = QImage();
    shown.colour = Qt::cyan;
    screen.addWindow(shown);
    const auto drawn = capture(windowSourceOf(shown, sources::offScreenHint));
    ASSERT_TRUE(drawn) << "a hinted window that draws is captured";
}

// Three failures at different stages: a source with nothing to capture, a shot that comes back
// empty, and a shot the platform refuses.
TEST_F(Capture, FailuresOfASourceCapture)
{
    const auto w = window(11, editorPID, QRectF(0, 0, 50, 40), QStringLiteral("Doc"));
    screen.addWindow(w);

    const auto noTarget = capture(catalogue.makeFileSource(QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))));
    ASSERT_FALSE(noTarget);
    EXPECT_TRUE(noTarget.error().is(CaptureFailure::missingSource));
    // A source without a target is turned down before the screen is asked for anything.
    EXPECT_EQ(screen.screenshotsMade(), 0);

    screen.returnEmptyScreenshots(true);
    const auto empty = capture(windowSourceOf(w));
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().is(CaptureFailure::emptyFrame));
    // Switched off again so that the next failure can come only from the refusal.
    screen.returnEmptyScreenshots(false);

    screen.failScreenshots(FakeScreen::declinedError());
    const auto refused = capture(windowSourceOf(w));
    ASSERT_FALSE(refused);
    // The platform's own error must come through unchanged, not be replaced by a general capture
    // failure.
    EXPECT_EQ(refused.error(), CaptureError(FakeScreen::declinedError()));
}

// The hold is set before the call starts; otherwise the shot could finish before the token is
// cancelled, and the test would see a normal frame.
TEST_F(Capture, CancelledWhileTheScreenshotIsInFlight)
{
    const auto w = window(12, editorPID, QRectF(0, 0, 50, 40), QStringLiteral("Doc"));
    screen.addWindow(w);
    screen.holdNextScreenshot();
    const auto frame = cancelInFlight<CapturedFrame>(
        screen, token, [&](auto done) { engine.captureSource(windowSourceOf(w), token, done); });
    ASSERT_FALSE(frame);
    EXPECT_TRUE(frame.error().isCancelled());
}

// The area starts at (150, 120), so pixel (250, 10) is the point 150 + 250 / 2 = 275, 120 + 10 / 2
// = 125. That lies in both windows and must show the document. Pixel (390, 10) is the point (345,
// 125), right of both windows, where only the display shows.
TEST_F(Capture, LiveAreaIsTakenFromTheDisplayWithoutOurWindows)
{
    screen.addWindow(window(13, editorPID, QRectF(100, 100, 200, 100), QStringLiteral("Doc"), Qt::yellow));
    screen.addWindow(window(14, ownPID, QRectF(200, 100, 100, 100), QStringLiteral("Picker"), Qt::magenta));
    const CaptureSource area = catalogue.makeAreaSource(1, QRectF(150, 120, 200, 50));
    const auto frame = capture(area);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(400, 100));
    EXPECT_EQ(frame->image.pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_EQ(frame->image.pixelColor(250, 10), QColor(Qt::yellow)) << "our picker is left out";
    EXPECT_EQ(frame->image.pixelColor(390, 10), background);
    EXPECT_EQ(frame->source.id, area.id);
    EXPECT_EQ(frame->scale, 2.0);
}

// The area must lie wholly inside the display, edges included: the full 800 x 600 is captured, but
// 701 + 100 = 801 is one point too far. An area that sticks out is refused, not trimmed to fit.
TEST_F(Capture, LiveAreaMustLieOnAPresentDisplay)
{
    struct Case {
        const char* name;
        quint32 display;
        QRectF rect;
        bool captured;
    } cases[] = {
        {"whole display", 1, QRectF(0, 0, 800, 600), true},
        {"one point past the right edge", 1, QRectF(701, 0, 100, 100), false},
        {"one point past the bottom edge", 1, QRectF(0, 501, 100, 100), false},
        {"above the top", 1, QRectF(0, -1, 100, 100), false},
        {"display gone", 2, QRectF(0, 0, 100, 100), false},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because the accepted case makes a shot of its own. An
        // unchanged count shows that a refused area never reaches the screen.
        const int shotsBefore = screen.screenshotsMade();
        const auto frame = await<CapturedFrame>(
            [&](auto done) { engine.captureLiveArea(c.display, c.rect, CaptureSource{}, token, done); });
        EXPECT_EQ(bool(frame), c.captured) << c.name;
        if (!frame) {
            EXPECT_TRUE(frame.error().is(CaptureFailure::missingSource)) << c.name;
            EXPECT_EQ(screen.screenshotsMade(), shotsBefore) << c.name;
        }
    }
}

// The display is looked up in a listing before the shot, so a cancel during the listing must leave
// the screenshot count at 0.
TEST_F(Capture, LiveAreaOfACancelledOrRefusedListing)
{
    screen.holdNextListing();
    const auto cancelled = cancelInFlight<CapturedFrame>(screen, token, [&](auto done) {
        engine.captureLiveArea(1, QRectF(0, 0, 10, 10), CaptureSource{}, token, done);
    });
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_EQ(screen.screenshotsMade(), 0);

    // The fixture's token is cancelled by now and would hide the refusal behind another
    // cancellation.
    platform::CancelToken fresh;
    screen.declineListings();
    const auto declined = await<CapturedFrame>(
        [&](auto done) { engine.captureLiveArea(1, QRectF(0, 0, 10, 10), CaptureSource{}, fresh, done); });
    ASSERT_FALSE(declined);
    EXPECT_TRUE(declined.error().isUserDeclined());
}

} // namespace
