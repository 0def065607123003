/*
 * Supplies a shared easing curve and an animation's linear progress.
 */
#include "look/Motion.h"

#include "platform/Clock.h"

#include <algorithm>

namespace look {

const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

double animationProgress(const platform::Clock& clock, std::chrono::nanoseconds started, std::chrono::nanoseconds length)
{
    // A length of zero or less counts as finished, which also avoids dividing by zero.
    if (length.count() <= 0)
        return 1;
    // 40 ms into 160 ms gives 0.25.
    return std::clamp(double((clock.monotonic() - started).count()) / double(length.count()), 0.0, 1.0);
}

} // namespace look
