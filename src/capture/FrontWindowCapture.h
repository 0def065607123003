#pragma once

#include "capture/CaptureCatalogue.h"
#include "capture/CaptureError.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "platform/Screen.h"
#include "platform/Task.h"

#include <QByteArray>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace capture {

class CaptureEngine;

// The capture of the front window with what belongs to it: its attached child window (told apart by
// comparing thumbnails of the windows drawn with and without their children), its pop-up menus and
// the pieces that touch the picture. Part of the engine: it lists the screen and captures the
// rectangle through it. Main thread; every answer comes queued on it, exactly once.
class FrontWindowCapture final : public QObject {
public:
    FrontWindowCapture(platform::Screen& screen, CaptureEngine& engine);
    ~FrontWindowCapture() override;

    // What the capture reads of the screen before its picture: the application in front, the windows
    // on screen with their stacking, and the application's icon.
    struct Listing;
    using ListingResult = std::shared_ptr<const Listing>;

    // `leaveOut` is a window of ours that must not show (the visible note).
    void captureFrontWindow(std::optional<quint32> leaveOut, const platform::CancelToken& token,
                            CaptureCompletion<CapturedFrame> done);
    // The same in two steps, so that the listing can be read while the picture still has to wait:
    // which windows make the picture comes from the listing, their pixels from the moment of the capture.
    void listFrontWindow(const platform::CancelToken& token, CaptureCompletion<ListingResult> done);
    void captureListedFrontWindow(const ListingResult& listing, std::optional<quint32> leaveOut,
                                  const platform::CancelToken& token, CaptureCompletion<CapturedFrame> done);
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

private:
    struct Run;

    void candidates(const std::shared_ptr<Run>& run);
    void compose(const std::shared_ptr<Run>& run);
    void thumbnailsCompared(const platform::ContentFilter& filterBehind, const platform::ContentFilter& filterWindow,
                            const QRectF& sample, const platform::CancelToken& token, std::function<void(bool)> done);

    platform::Screen& screen_;
    CaptureEngine& engine_;
};

} // namespace capture
