#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A pending wait started with Clock::after(). cancel() is safe to call any time, also after it fired.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// The only source of time and of timers for the program's own code.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    // Which clock a wait runs on. `monotonic` stops while the machine sleeps; `boot` keeps counting
    // through suspend, for the long waits that must end on time after a wake.
    enum class Kind { monotonic, boot };

    virtual ~Clock() = default;

    // The wall clock.
    virtual QDateTime now() const = 0;
    // Time on the monotonic and on the boot clock, from an arbitrary origin.
    virtual Duration monotonic() const = 0;
    virtual Duration boot() const = 0;

    // Runs fn once on context's thread after d has passed on the given clock, unless cancelled or
    // context is destroyed first. fn never runs inside this call, even for a zero wait.
    [[nodiscard]] virtual std::unique_ptr<Timer> after(Duration d, Kind kind, QObject* context,
                                                       std::function<void()> fn) = 0;

    template <class Rep, class Period>
    [[nodiscard]] std::unique_ptr<Timer> after(std::chrono::duration<Rep, Period> d, QObject* context,
                                               std::function<void()> fn)
    {
        return after(std::chrono::duration_cast<Duration>(d), Kind::monotonic, context, std::move(fn));
    }
};

} // namespace platform
