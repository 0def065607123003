/*
 * Reads the wall, monotonic and boot clocks and starts one-shot timers. after() picks a QtTimer
 * or, for Kind::boot, a BootTimer, which itself falls back to a QtTimer when no timerfd can be
 * had. The caller owns the Timer while the Qt object that fires belongs to the context, so
 * whichever goes first ends the wait. Callbacks run from the event loop, not from inside after().
 */
#include "platform/linux/SystemClock.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace platform::linuxos {

namespace {

Clock::Duration readClock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class QtTimer final : public Timer {
public:
    QtTimer(Clock::Duration d, QObject* context, std::function<void()> fn)
    {
        timer_ = new QTimer(context);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, context, [t = timer_, fn = std::move(fn)] {
            // Deletion is deferred because the timer is still emitting its own signal here.
            t->deleteLater();
            fn();
        });
        // Rounded up so that the wait is not cut short: 1.2 ms becomes 2 ms. A negative duration
        // is started as 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d);
        timer_->start(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
    }
    ~QtTimer() override { cancel(); }
    void cancel() override
    {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    // A QPointer, since the context may delete the timer first; cancel() and isActive() then find
    // null.
    QPointer<QTimer> timer_;
};

// A one-shot timerfd on the boot clock, read by a socket notifier that lives with the context.
class BootTimer final : public Timer {
public:
    BootTimer(Clock::Duration d, QObject* context, std::function<void()> fn)
    {
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        if (fd_ < 0) {
            // Without a timerfd, a monotonic wait is the best we can do.
            fallback_ = std::make_unique<QtTimer>(d, context, std::move(fn));
            return;
        }
        itimerspec spec{};
        // A due or past time becomes 1 ns. Otherwise 1'500'000'000 splits into 1 s and 500'000'000
        // ns.
        const auto ns = std::max<Clock::Duration::rep>(1, d.count()); // 0 would disarm
        spec.it_value.tv_sec = ns / 1'000'000'000;
        spec.it_value.tv_nsec = ns % 1'000'000'000;
        timerfd_settime(fd_, 0, &spec, nullptr);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context);
        const int fd = fd_;
        QObject::connect(notifier_, &QSocketNotifier::activated, context, [this, fd, fn = std::move(fn)] {
            quint64 expirations = 0;
            // Reading takes the expiration count, without which the descriptor would stay
            // readable.
            [[maybe_unused]] auto n = ::read(fd, &expirations, sizeof expirations);
            // Cleared before the callback, so that isActive() is already false inside it.
            active_ = false;
            notifier_->setEnabled(false);
            fn();
        });
        active_ = true;
    }
    ~BootTimer() override
    {
        // The notifier has to go before its descriptor is closed.
        cancel();
        if (fd_ >= 0)
            ::close(fd_);
    }
    void cancel() override
    {
        if (fallback_)
            fallback_->cancel();
        if (notifier_) {
            notifier_->setEnabled(false);
            delete notifier_.data();
        }
        active_ = false;
    }
    // A context that dies takes the notifier with it and leaves active_ set, so both are asked.
    bool isActive() const override { return fallback_ ? fallback_->isActive() : (active_ && notifier_); }

private:
    int fd_ = -1;
    bool active_ = false;
    QPointer<QSocketNotifier> notifier_;
    std::unique_ptr<QtTimer> fallback_;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

Clock::Duration SystemClock::monotonic() const
{
    return readClock(CLOCK_MONOTONIC);
}

Clock::Duration SystemClock::boot() const
{
    return readClock(CLOCK_BOOTTIME);
}

std::unique_ptr<Timer> SystemClock::after(Duration d, Kind kind, QObject* context, std::function<void()> fn)
{
    if (kind == Kind::boot)
        return std::make_unique<BootTimer>(d, context, std::move(fn));
    return std::make_unique<QtTimer>(d, context, std::move(fn));
}

} // namespace platform::linuxos
