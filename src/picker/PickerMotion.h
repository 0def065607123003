#pragma once

#include "platform/Clock.h"

#include <QEasingCurve>
#include <QRectF>

#include <functional>
#include <memory>

class QObject;

namespace picker {

// The peek's curve: fast out of the start, a long soft landing (control points 0.22, 1 and 0.36, 1).
QEasingCurve peekCurve();

// One animation on the injected clock: its eased progress, and a frame about sixty times a second
// while it runs and once at its end. Starting again takes over from wherever the owner's values
// stand, so a new target never jumps.
class Motion {
public:
    using Duration = platform::Clock::Duration;
    static constexpr Duration frameInterval = std::chrono::milliseconds(16);

    Motion(platform::Clock& clock, QObject* context, std::function<void()> frame);
    ~Motion();

    void start(Duration length, QEasingCurve curve = QEasingCurve(QEasingCurve::Linear));
    // Ends at once, as if it had run to its end; no frame.
    void stop();
    bool running() const { return running_; }
    // From 0 at the start to 1 at the end along the curve; 1 when not running.
    qreal progress() const;

private:
    void schedule();

    platform::Clock& clock_;
    QObject* context_;
    std::function<void()> frame_;
    QEasingCurve curve_;
    Duration begin_{0};
    Duration length_{0};
    bool running_ = false;
    std::unique_ptr<platform::Timer> timer_;
};

inline qreal between(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

inline QRectF between(const QRectF& from, const QRectF& to, qreal t)
{
    return {between(from.x(), to.x(), t), between(from.y(), to.y(), t), between(from.width(), to.width(), t),
            between(from.height(), to.height(), t)};
}

} // namespace picker
