/*
 * Gathers what can be known of a capture: the corner radius is measured during construction, the
 * trail is dropped by a timer, and the text lines are filled in by a recognition callback. frame_
 * has to be set first, since the measuring and the recognition both read its image.
 */
#include "markup/CaptureFacts.h"

#include "markup/BackdropSampling.h"
#include "markup/render/TextRecognition.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

#include <chrono>

namespace markup {

CaptureFacts::CaptureFacts(const platform::Services& services, capture::CapturedFrame frame,
                           std::optional<capture::NumberTrail> trail, QObject* parent)
    : QObject(parent), frame_(std::move(frame)), trail_(std::move(trail))
{
    if (frame_.source.kind == capture::CaptureSource::Kind::window)
        windowCorner_ = windowCornerRadius(frame_.image);

    if (trail_) {
        const QDateTime end = trail_->made.addSecs(capture::NumberTrail::lifetimeSeconds);
        // A trail without a valid time counts as expired. Dropping it here emits no signal, as
        // nothing can be connected before the constructor returns.
        const qint64 remaining = trail_->made.isValid() ? services.clock.now().msecsTo(end) : 0;
        if (remaining <= 0) {
            trail_.reset();
        } else {
            // On the boot clock, so that a day spent asleep counts.
            expiry_ = services.clock.after(std::chrono::milliseconds(remaining), platform::Clock::Kind::boot, this,
                                           [this] {
                                               trail_.reset();
                                               Q_EMIT trailChanged();
                                           });
        }
    }

    recognition_ = recognizeTextLines(
        services.textLines, frame_.image, frame_.scale, this, [this, &trace = services.trace](QList<QRectF> lines) {
            textLines_ = std::move(lines);
            trace.event(platform::Trace::Category::Capture, platform::signposts::textLinesFound);
            Q_EMIT textLinesChanged();
        });
}

CaptureFacts::~CaptureFacts()
{
    // Both callbacks use this object, so the timer and the recognition are cancelled before its
    // members are destroyed. The timer exists only if a live trail came with the capture.
    if (expiry_)
        expiry_->cancel();
    recognition_.cancel();
}

} // namespace markup
