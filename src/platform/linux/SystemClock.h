#pragma once

#include "platform/Clock.h"

namespace platform::linuxos {

// The real clocks. Monotonic waits use Qt timers; boot-clock waits use a timerfd on CLOCK_BOOTTIME,
// which keeps counting while the machine sleeps.
class SystemClock final : public Clock {
public:
    using platform::Clock::after;
    QDateTime now() const override;
    Duration monotonic() const override;
    Duration boot() const override;
    std::unique_ptr<Timer> after(Duration d, Kind kind, QObject* context, std::function<void()> fn) override;
};

} // namespace platform::linuxos
