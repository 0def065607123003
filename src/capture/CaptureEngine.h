#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureProviding.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "platform/Screen.h"
#include "platform/Task.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace capture {

// Front-to-back positions of the on-screen windows, 0 being the front-most.
using StackingRanks = std::unordered_map<quint32, std::int64_t>;

// Tells what can be captured and captures it: the source catalogue, single captures of a source or a
// rectangle, the front window with what belongs to it, regions and the display freeze. Lives on the
// main thread; every asynchronous operation answers queued on it, exactly once.
class CaptureEngine : public QObject, public CaptureProviding {
    Q_OBJECT
public:
    explicit CaptureEngine(platform::Screen& screen, QObject* parent = nullptr);

    // The application that was in front when the user opened the window picker.
    std::optional<qint64> invokingPID() const { return invokingPID_; }
    void setInvokingPID(std::optional<qint64> pid) { invokingPID_ = pid; }

    // Catalogue.
    void listSources(const platform::CancelToken& token,
                     CaptureCompletion<std::vector<CaptureSource>> done) override;
    std::vector<CaptureSource> orderSources(const std::vector<CaptureSource>& fresh,
                                            const std::vector<CaptureSource>& shown) const override;
    void refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                       CaptureCompletion<CaptureSource> done) override;
    CaptureSource makeAreaSource(quint32 displayID, const QRectF& rect) const;
    CaptureSource makeFileSource(const QUrl& file) const;
    // Read off the main thread; an unreadable window list gives an empty map.
    void windowStackingRanks(std::function<void(StackingRanks)> done);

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

    // Front window. `leaveOut` is a window of ours that must not show (the visible note).
    void captureFrontWindow(std::optional<quint32> leaveOut, const platform::CancelToken& token,
                            CaptureCompletion<CapturedFrame> done);
    // Whether `window` is drawn by `behind` as part of its picture. A failed thumbnail counts as no.
    void isAttachedChildWindow(const platform::ShareableWindow& window, const platform::ShareableWindow& behind,
                               const platform::ShareableDisplay& display, const platform::CancelToken& token,
                               std::function<void(bool)> done);
    // 48 x 32 grey bytes, rows top to bottom.
    void captureThumbnail(const platform::ContentFilter& filter, bool includeChildWindows, const QRectF& rect,
                          const platform::CancelToken& token, CaptureCompletion<QByteArray> done);
    static int countDifferingBytes(const QByteArray& a, const QByteArray& b);
    static bool compareStacking(const platform::ShareableWindow& a, const platform::ShareableWindow& b,
                                const StackingRanks& ranks);

    // Regions and the freeze.
    void captureRegion(quint32 displayID, const QRectF& rect, const CaptureSource& source, double cornerRadius,
                       const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done);
    void freezeDisplays(const platform::CancelToken& token, CaptureCompletion<std::vector<FrozenDisplay>> done);

    // The synchronous bodies of the worker steps.
    static CaptureResult<QImage> clipImageNow(const QImage& image, const std::vector<QRectF>& clipRects,
                                              double cornerRadius, const platform::CancelToken& token);
    static bool isFullyTransparentNow(const QImage& image);

private:
    struct Listing;
    struct FrontCapture;
    struct Freeze;

    // Answers queued on the main thread, never inside the caller.
    template <class T>
    void finish(CaptureCompletion<T> done, CaptureResult<T> result)
    {
        platform::postQueued(this, [done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
    }

    template <class T>
    void fail(CaptureCompletion<T> done, CaptureError error)
    {
        finish(std::move(done), CaptureResult<T>(platform::unexpected(std::move(error))));
    }

    void buildSources(const std::shared_ptr<Listing>& listing);
    // One screenshot; its error, then cancellation, then an empty picture end it.
    void takeShot(const platform::ContentFilter& filter, const platform::ScreenshotConfiguration& configuration,
                  const platform::CancelToken& token, std::function<void(CaptureResult<QImage>)> done);
    void frontWindowCandidates(const std::shared_ptr<FrontCapture>& capture);
    void frontWindowCompose(const std::shared_ptr<FrontCapture>& capture);
    void thumbnailsCompared(const platform::ContentFilter& filterBehind, const platform::ContentFilter& filterWindow,
                            const QRectF& sample, const platform::CancelToken& token, std::function<void(bool)> done);
    void freezeNext(const std::shared_ptr<Freeze>& freeze);
    // The applications a display or area picture leaves out: ours as the content lists it, through its
    // applications or its windows; our process alone when it lists neither.
    std::vector<platform::ShareableApplication> ownApplications(const platform::ShareableContent& content) const;
    static const platform::ShareableDisplay* findDisplay(const platform::ShareableContent& content, quint32 displayID);
    // The on-screen content; the listing's error or, once it is back, cancellation end it.
    void onScreenContent(const platform::CancelToken& token,
                         std::function<void(CaptureResult<platform::ShareableContent>)> done);

    platform::Screen& screen_;
    std::optional<qint64> invokingPID_;
};

} // namespace capture
