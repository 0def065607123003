/*
 * Turns capture requests into pictures that carry their scale and source. A target becomes a
 * content filter, the filter a configuration in pixels, and takeShot fetches the picture; a source
 * with a hint is then tested for full transparency, while rectangles and live areas go through
 * clipping, both off the main thread. The completion is moved from step to step, and a step that
 * fails answers it and ends the chain. These steps keep no state in the engine, so whatever a
 * later one needs travels in its lambda.
 */
#include "capture/CaptureEngine.h"
#include "capture/QueuedAnswer.h"

#include <QColorSpace>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace capture {

using platform::ContentFilter;
using platform::ScreenshotConfiguration;
using platform::ShareableContent;
using platform::ShareableDisplay;

namespace {

// Rounded to the nearest integer with halves away from zero, at least 1.
int pixelLength(double points)
{
    // lround returns long, so the lower bound is 1L to give std::max a single type. 0.3 becomes 1
    // instead of an empty side, 150.5 becomes 151.
    return std::max(1L, std::lround(points));
}

// Infinity would pass the comparison alone, hence the finite test; NaN fails both.
bool isPositiveFinite(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

// frontWindow_ receives the engine while it is still being built. It is declared last, so screen_
// and catalogue_ exist by then; keep that order.
CaptureEngine::CaptureEngine(platform::Screen& screen, QObject* parent)
    : QObject(parent), screen_(screen), catalogue_(screen), frontWindow_(screen, *this)
{
}

void CaptureEngine::listSources(const platform::CancelToken& token, CaptureCompletion<std::vector<CaptureSource>> done)
{
    catalogue_.listSources(token, std::move(done));
}

std::vector<CaptureSource> CaptureEngine::orderSources(const std::vector<CaptureSource>& fresh,
                                                       const std::vector<CaptureSource>& shown) const
{
    return catalogue_.orderSources(fresh, shown);
}

void CaptureEngine::refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                                  CaptureCompletion<CaptureSource> done)
{
    catalogue_.refreshSource(source, token, std::move(done));
}

// The result points into `content`, so it is valid only while that listing lives unchanged; null
// when no display has the ID.
const ShareableDisplay* CaptureEngine::findDisplay(const ShareableContent& content, quint32 displayID)
{
    for (const ShareableDisplay& display : content.displays) {
        if (display.displayID == displayID)
            return &display;
    }
    return nullptr;
}

CaptureResult<ScreenshotConfiguration> CaptureEngine::makeScreenshotConfiguration(const ContentFilter& filter) const
{
    const double scale = filter.pointPixelScale;
    const QRectF content = filter.contentRect;
    // Checked before rounding, because lround has no usable result for NaN or infinity.
    if (!isPositiveFinite(scale) || !isPositiveFinite(content.width()) || !isPositiveFinite(content.height()))
        return platform::unexpected(CaptureError(CaptureFailure::emptyFrame));
    ScreenshotConfiguration configuration;
    // Points times scale: content of 1440 by 900 points at scale 2 gives 2880 by 1800 pixels.
    configuration.width = pixelLength(content.width() * scale);
    configuration.height = pixelLength(content.height() * scale);
    return configuration;
}

void CaptureEngine::onScreenContent(const platform::CancelToken& token,
                                    std::function<void(CaptureResult<ShareableContent>)> done)
{
    screen_.shareableContent(true, this,
                             [token, done = std::move(done)](platform::Screen::Result<ShareableContent> result) {
                                 // The token is not handed to the screen, so cancelling does not
                                 // stop the listing; it only changes the answer once the listing
                                 // is back. A listing that failed reports its own error even if it
                                 // was cancelled too.
                                 if (!result)
                                     return done(platform::unexpected(CaptureError(result.error())));
                                 if (token.isCancelled())
                                     return done(platform::unexpected(CaptureError(platform::Cancelled{})));
                                 done(std::move(result.value()));
                             });
}

void CaptureEngine::takeShot(const ContentFilter& filter, const ScreenshotConfiguration& configuration,
                             const platform::CancelToken& token, std::function<void(CaptureResult<QImage>)> done)
{
    screen_.screenshot(filter, configuration, this,
                       [token, done = std::move(done)](platform::Screen::Result<QImage> shot) {
                           if (!shot)
                               return done(platform::unexpected(CaptureError(shot.error())));
                           if (token.isCancelled())
                               return done(platform::unexpected(CaptureError(platform::Cancelled{})));
                           // A null QImage has zero width and height, so it ends here, and later
                           // steps can count on at least one pixel.
                           if (shot->width() <= 0 || shot->height() <= 0)
                               return done(platform::unexpected(CaptureError(CaptureFailure::emptyFrame)));
                           done(std::move(shot.value()));
                       });
}

void CaptureEngine::captureSource(const CaptureSource& source, const platform::CancelToken& token,
                                  CaptureCompletion<CapturedFrame> done)
{
    if (!source.target)
        return failQueued(this, std::move(done), CaptureFailure::missingSource);
    // An area needs a fresh look at its display first, so it takes its own path; windows and
    // displays differ only in their filter.
    if (const auto* area = std::get_if<AreaTarget>(&*source.target))
        return captureLiveArea(area->displayID, area->rect, source, token, std::move(done));

    ContentFilter filter;
    if (const auto* window = std::get_if<WindowTarget>(&*source.target))
        filter = screen_.windowFilter(window->window);
    else if (const auto* display = std::get_if<DisplayTarget>(&*source.target))
        filter = screen_.displayFilter(display->display, display->excluding, {});

    auto configuration = makeScreenshotConfiguration(filter);
    if (!configuration)
        return failQueued(this, std::move(done), configuration.error());
    // Copied out because the filter is a local that is gone when the shot arrives.
    const double scale = filter.pointPixelScale;
    takeShot(filter, *configuration, token,
             [this, source, scale, done = std::move(done)](CaptureResult<QImage> shot) mutable {
                 if (!shot)
                     return failQueued(this, std::move(done), shot.error());
                 CapturedFrame frame{std::move(shot.value()), scale, source, 0, std::nullopt};
                 // Only windows that may not be drawn right now are tested; a visible window may well be clear.
                 if (!source.hint)
                     return answerQueued(this, std::move(done), CaptureResult<CapturedFrame>(std::move(frame)));
                 // Taken out before the call: the callback moves `frame` within the same argument
                 // list, so a reference to frame.image could find it emptied. QImage shares its
                 // data, so no pixels are copied.
                 const QImage image = frame.image;
                 isFullyTransparent(
                     image, [this, frame = std::move(frame), done = std::move(done)](bool transparent) mutable {
                         if (transparent)
                             return failQueued(this, std::move(done), CaptureFailure::emptyFrame);
                         answerQueued(this, std::move(done), CaptureResult<CapturedFrame>(std::move(frame)));
                     });
             });
}

void CaptureEngine::captureRect(const ContentFilter& filter, const std::vector<QRectF>& clipRects,
                                const CaptureSource& source, const QRectF& rect, double cornerRadius,
                                const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done)
{
    // Made for the whole content first, which also rejects an unusable scale; the size is then
    // replaced by that of `rect`.
    auto configuration = makeScreenshotConfiguration(filter);
    if (!configuration)
        return failQueued(this, std::move(done), configuration.error());
    const double s = filter.pointPixelScale;
    configuration->sourceRect = rect;
    configuration->width = pixelLength(rect.width() * s);
    configuration->height = pixelLength(rect.height() * s);

    std::vector<QRectF> pixelClips;
    pixelClips.reserve(clipRects.size());
    // The clips already start at rect's corner, so scaling alone brings them to image pixels: (10,
    // 20, 100, 50) at scale 2 becomes (20, 40, 200, 100).
    for (const QRectF& r : clipRects)
        pixelClips.emplace_back(r.x() * s, r.y() * s, r.width() * s, r.height() * s);

    takeShot(filter, *configuration, token,
             [this, pixelClips = std::move(pixelClips), radius = cornerRadius * s, s, source, token,
              done = std::move(done)](CaptureResult<QImage> shot) mutable {
                 if (!shot)
                     return failQueued(this, std::move(done), shot.error());
                 clipImage(shot.value(), pixelClips, radius, token,
                           [this, s, source, done = std::move(done)](CaptureResult<QImage> clipped) mutable {
                               if (!clipped)
                                   return failQueued(this, std::move(done), clipped.error());
                               answerQueued(this, std::move(done),
                                            CaptureResult<CapturedFrame>(
                                                CapturedFrame{std::move(clipped.value()), s, source, 0, std::nullopt}));
                           });
             });
}

void CaptureEngine::clipImage(const QImage& image, const std::vector<QRectF>& clipRects, double cornerRadius,
                              const platform::CancelToken& token, CaptureCompletion<QImage> done)
{
    // The worker holds its own copies, so the caller's arguments may go. It ignores the token
    // runOffMain passes in and obeys the caller's.
    platform::runOffMain(
        this,
        [image, clipRects, cornerRadius, token](const platform::CancelToken&) {
            return clipImageNow(image, clipRects, cornerRadius, token);
        },
        [this, done = std::move(done)](CaptureResult<QImage> result) mutable {
            answerQueued(this, std::move(done), std::move(result));
        });
}

CaptureResult<QImage> CaptureEngine::clipImageNow(const QImage& image, const std::vector<QRectF>& clipRects,
                                                  double cornerRadius, const platform::CancelToken& token)
{
    if (token.isCancelled())
        return platform::unexpected(CaptureError(platform::Cancelled{}));
    const int w = image.width();
    const int h = image.height();
    // At most half the shorter side: a 100 by 40 image with radius 30 is rounded by 20.
    const double r = std::min({w / 2.0, h / 2.0, cornerRadius});
    if (!(r > 0) && clipRects.empty())
        return image;

    QImage canvas(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return platform::unexpected(CaptureError(CaptureFailure::emptyFrame));
    canvas.setColorSpace(QColorSpace::SRgb);
    // A QImage made from a size starts with undefined pixels; without the fill they would show
    // outside the clip.
    canvas.fill(Qt::transparent);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    if (r > 0) {
        QPainterPath rounded;
        rounded.setFillRule(Qt::WindingFill);
        rounded.addRoundedRect(QRectF(0, 0, w, h), r, r);
        painter.setClipPath(rounded);
    }
    if (!clipRects.empty()) {
        QPainterPath united;
        // The default odd-even rule would punch a hole where two rectangles overlap; winding keeps
        // the overlap.
        united.setFillRule(Qt::WindingFill);
        for (const QRectF& rect : clipRects)
            united.addRect(rect);
        // Intersecting keeps the rounded corners; replacing that clip would make them square
        // again.
        painter.setClipPath(united, r > 0 ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // Drawing into an explicit rectangle maps pixel to pixel, even if the image carries a device
    // pixel ratio.
    painter.drawImage(QRectF(0, 0, w, h), image);
    // The painter must let go of the canvas before it is handed on.
    painter.end();
    return canvas;
}

void CaptureEngine::captureLiveArea(quint32 displayID, const QRectF& rect, const CaptureSource& source,
                                    const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done)
{
    onScreenContent(token, [this, displayID, rect, source, token,
                            done = std::move(done)](CaptureResult<ShareableContent> content) mutable {
        if (!content)
            return failQueued(this, std::move(done), content.error());
        const ShareableDisplay* display = findDisplay(*content, displayID);
        // `rect` is measured from the display's own top-left corner. On a 1440 by 900 display,
        // (1340, 800, 100, 100) just fits; one point further right it is refused, just like a
        // display that is gone.
        if (!display || !QRectF(0, 0, display->width, display->height).contains(rect))
            return failQueued(this, std::move(done), CaptureFailure::missingSource);
        // With no clips and radius 0, clipImageNow hands the picture back as it is, unless
        // cancelled.
        captureRect(screen_.displayFilter(*display, catalogue_.ownApplications(*content), {}), {}, source, rect, 0,
                    token, std::move(done));
    });
}

void CaptureEngine::isFullyTransparent(const QImage& image, std::function<void(bool)> done)
{
    platform::runOffMain(
        this, [image](const platform::CancelToken&) { return isFullyTransparentNow(image); }, std::move(done));
}

bool CaptureEngine::isFullyTransparentNow(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // A failed conversion counts as not transparent, so the capture is kept rather than refused.
    if (alpha.isNull())
        return false;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* row = alpha.constScanLine(y);
        // Scan lines are padded to four bytes, so a row 5 pixels wide takes 8; only the first
        // `width` bytes are pixels. One non-zero alpha settles the answer.
        if (std::any_of(row, row + alpha.width(), [](uchar value) { return value != 0; }))
            return false;
    }
    return true;
}

} // namespace capture
