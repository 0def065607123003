#pragma once

#include <QEasingCurve>

#include <chrono>

namespace platform {
class Clock;
}

namespace look {

// How often an animation of the look draws its next frame.
inline constexpr std::chrono::milliseconds frameInterval{16};

// The standard ease-out curve, cubic Bézier (0, 0) (0.58, 1).
const QEasingCurve& easeOut();

// How far an animation that began at `started` on the clock's monotonic time is through `length`,
// from 0 to 1.
double animationProgress(const platform::Clock& clock, std::chrono::nanoseconds started,
                         std::chrono::nanoseconds length);

} // namespace look
