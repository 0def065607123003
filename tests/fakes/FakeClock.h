#pragma once

#include "platform/Clock.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace fakes {

// A clock that moves only when the test says so. Due timers fire inside advance(), in deadline order.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC))
        : wall_(std::move(start))
    {
    }

    using platform::Clock::after;
    QDateTime now() const override { return wall_; }
    Duration monotonic() const override { return monotonic_; }
    Duration boot() const override { return boot_; }
    std::unique_ptr<platform::Timer> after(Duration d, Kind kind, QObject* context, std::function<void()> fn) override;

    // Time passes while awake: every clock moves.
    void advance(Duration d);
    // The machine sleeps: the wall and boot clocks move, the monotonic clock does not.
    void suspend(Duration d);
    // The user or the network sets the wall clock.
    void setNow(QDateTime now) { wall_ = std::move(now); }

    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> d)
    {
        advance(std::chrono::duration_cast<Duration>(d));
    }

    int pendingTimers() const;

private:
    struct Entry {
        Duration deadline;
        Kind kind;
        QPointer<QObject> context;
        std::function<void()> fn;
        bool cancelled = false;
        bool fired = false;
        quint64 order = 0;
    };
    class Handle;

    void fireDue();

    QDateTime wall_;
    Duration monotonic_{0};
    Duration boot_{0};
    quint64 nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace fakes
