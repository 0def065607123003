#pragma once

#include "capture/CaptureCatalogue.h"
#include "capture/CaptureError.h"
#include "capture/CaptureProviding.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "capture/FrontWindowCapture.h"
#include "platform/Screen.h"
#include "platform/Task.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace capture {

// Captures: single captures of a source or a rectangle, the front window with what belongs to it,
// regions and the display freeze; what there is to capture comes from its catalogue. Lives on the
// main thread; every asynchronous operation answers queued on it, exactly once.
class CaptureEngine : public QObject, public CaptureProviding {
    Q_OBJECT
public:
    explicit CaptureEngine(platform::Screen& screen, QObject* parent = nullptr);

    CaptureCatalogue& catalogue() { return catalogue_; }
    const CaptureCatalogue& catalogue() const { return catalogue_; }
    FrontWindowCapture& frontWindow() { return frontWindow_; }

    // What the session needs of the catalogue.
    void listSources(const platform::CancelToken& token, CaptureCompletion<std::vector<CaptureSource>> done) override;
    std::vector<CaptureSource> orderSources(const std::vector<CaptureSource>& fresh,
                                            const std::vector<CaptureSource>& shown) const override;
    void refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                       CaptureCompletion<CaptureSource> done) override;

    // Single captures.
    void captureSource(const CaptureSource& source, const platform::CancelToken& token,
                       CaptureCompletion<CapturedFrame> done) override;
    CaptureResult<platform::ScreenshotConfiguration> makeScreenshotConfiguration(
        const platform::ContentFilter& filter) const;
    // `rect` is in the filter's content points; `clipRects` in points relative to rect's top-left corner.
    void captureRect(const platform::ContentFilter& filter, const std::vector<QRectF>& clipRects,
                     const CaptureSource& source, const QRectF& rect, double cornerRadius,
                     const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done);
    // Off the main thread. `clipRects` and `cornerRadius` in the image's pixels, origin top-left.
    // Outside the clip the result is fully transparent; with nothing to clip the image comes back as is.
    void clipImage(const QImage& image, const std::vector<QRectF>& clipRects, double cornerRadius,
                   const platform::CancelToken& token, CaptureCompletion<QImage> done);
    void captureLiveArea(quint32 displayID, const QRectF& rect, const CaptureSource& source,
                         const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done);
    // Off the main thread.
    void isFullyTransparent(const QImage& image, std::function<void(bool)> done);

    // Front window, through its own part. `leaveOut` is a window of ours that must not show (the visible note).
    void captureFrontWindow(std::optional<quint32> leaveOut, const platform::CancelToken& token,
                            CaptureCompletion<CapturedFrame> done)
    {
        frontWindow_.captureFrontWindow(leaveOut, token, std::move(done));
    }

    // Regions and the freeze.
    void captureRegion(quint32 displayID, const QRectF& rect, const CaptureSource& source, double cornerRadius,
                       const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done);
    void freezeDisplays(const platform::CancelToken& token, CaptureCompletion<std::vector<FrozenDisplay>> done);

    // The synchronous bodies of the worker steps.
    static CaptureResult<QImage> clipImageNow(const QImage& image, const std::vector<QRectF>& clipRects,
                                              double cornerRadius, const platform::CancelToken& token);
    static bool isFullyTransparentNow(const QImage& image);

    // The on-screen content; the listing's error or, once it is back, cancellation end it.
    void onScreenContent(const platform::CancelToken& token,
                         std::function<void(CaptureResult<platform::ShareableContent>)> done);

private:
    struct Freeze;

    // One screenshot; its error, then cancellation, then an empty picture end it.
    void takeShot(const platform::ContentFilter& filter, const platform::ScreenshotConfiguration& configuration,
                  const platform::CancelToken& token, std::function<void(CaptureResult<QImage>)> done);
    void freezeNext(const std::shared_ptr<Freeze>& freeze);
    static const platform::ShareableDisplay* findDisplay(const platform::ShareableContent& content, quint32 displayID);

    platform::Screen& screen_;
    CaptureCatalogue catalogue_;
    FrontWindowCapture frontWindow_;
};

} // namespace capture
