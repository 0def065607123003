#pragma once

#include "capture/CapturedFrame.h"
#include "capture/NumberTrail.h"
#include "platform/Services.h"
#include "platform/Task.h"

#include <QList>
#include <QObject>
#include <QRectF>

#include <memory>
#include <optional>

namespace platform {
class Timer;
}

namespace markup {

// What came with the capture and what is learnt of it while the window is open: the picture, the
// number trail until it ages out, the text lines once recognised, and a window's own corner radius.
// Each signal is emitted after its change.
class CaptureFacts : public QObject {
    Q_OBJECT
public:
    CaptureFacts(const platform::Services& services, capture::CapturedFrame frame,
                 std::optional<capture::NumberTrail> trail, QObject* parent = nullptr);
    ~CaptureFacts() override;

    const capture::CapturedFrame& frame() const { return frame_; }
    const std::optional<capture::NumberTrail>& trail() const { return trail_; }
    const QList<QRectF>& textLines() const { return textLines_; }
    // Measured once, for a window capture only.
    std::optional<double> windowCorner() const { return windowCorner_; }

Q_SIGNALS:
    void trailChanged();
    void textLinesChanged();

private:
    const capture::CapturedFrame frame_;
    std::optional<capture::NumberTrail> trail_;
    std::unique_ptr<platform::Timer> expiry_;
    platform::TaskHandle recognition_;
    QList<QRectF> textLines_;
    std::optional<double> windowCorner_;
};

} // namespace markup
