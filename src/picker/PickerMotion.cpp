/*
 * Runs one timed animation as a chain of timers on the given clock, each of which sets up the next
 * before calling the owner's frame callback. Progress is computed from the clock on request, not
 * counted in frames, so a late timer skips ahead instead of slowing the motion.
 */
#include "picker/PickerMotion.h"

#include <QObject>

#include <algorithm>

namespace picker {

QEasingCurve peekCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

Motion::Motion(platform::Clock& clock, QObject* context, std::function<void()> frame)
    : clock_(clock), context_(context), frame_(std::move(frame))
{
}

Motion::~Motion() = default;

void Motion::start(Duration length, QEasingCurve curve)
{
    curve_ = std::move(curve);
    begin_ = clock_.monotonic();
    length_ = length;
    running_ = true;
    schedule();
}

void Motion::stop()
{
    running_ = false;
    timer_.reset();
}

qreal Motion::progress() const
{
    if (!running_ || length_ <= Duration::zero())
        return 1;
    const double t = std::clamp(double((clock_.monotonic() - begin_).count()) / double(length_.count()), 0.0, 1.0);
    return curve_.valueForProgress(t);
}

void Motion::schedule()
{
    const Duration left = begin_ + length_ - clock_.monotonic();
    // The last wait is cut to the time left: a 40 ms run waits 16, 16 and 8.
    timer_ = clock_.after(std::clamp(left, Duration::zero(), frameInterval), platform::Clock::Kind::monotonic, context_,
                          [this] {
                              if (clock_.monotonic() >= begin_ + length_)
                                  running_ = false;
                              else
                                  schedule();
                              // Called last, so progress() already reads 1 in the final frame.
                              frame_();
                          });
}

} // namespace picker
