/*
 * Turns logind's D-Bus signals and a kernel timer into the sleep, wake, activity and clock signals
 * of SessionEvents. start sets up two independent watches, and one that can't be set up is logged
 * and leaves the other working. Events arrive through the Qt event loop of the object's thread.
 */
#include "platform/linux/LogindSessionEvents.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <limits>

#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
}

LogindSessionEvents::LogindSessionEvents(QObject* parent) : SessionEvents(parent) {}

LogindSessionEvents::~LogindSessionEvents()
{
    // The notifier goes first, because it must not watch a descriptor that is closed or whose
    // number has been reused.
    clockNotifier_.reset();
    if (clockFd_ >= 0)
        ::close(clockFd_);
}

// Call it once per object, as each call creates a new timer and new subscriptions.
void LogindSessionEvents::start()
{
    watchLogind();
    watchClock();
}

void LogindSessionEvents::watchLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(login1).value()) {
        qCInfo(lcLaunch) << "No logind on the system bus: sleep, wake and session changes are not followed.";
        return;
    }
    const QString path = QStringLiteral("/org/freedesktop/login1");
    // Subscribed before the session lookup, so a process without a session still hears of sleep.
    // The slot is matched by its text at run time: change both together.
    bus.connect(login1, path, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
    QDBusInterface manager(login1, path, QStringLiteral("org.freedesktop.login1.Manager"), bus);
    // The method takes an unsigned 32-bit number, and D-Bus matches argument types exactly, hence
    // the cast.
    const QDBusReply<QDBusObjectPath> session = manager.call(QStringLiteral("GetSessionByPID"), quint32(getpid()));
    if (!session.isValid()) {
        qCInfo(lcLaunch) << "This process has no logind session: its activity is not followed.";
        return;
    }
    bus.connect(login1, session.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSessionEvents::prepareForSleep(bool sleeping)
{
    if (sleeping)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

// The signal covers other properties too, so a change without Active is ignored. With active_
// true, a first false is emitted and a repeated false is not.
void LogindSessionEvents::sessionPropertiesChanged(const QString&, const QVariantMap& changed, const QStringList&)
{
    const auto it = changed.find(QStringLiteral("Active"));
    if (it == changed.end() || it->toBool() == active_)
        return;
    active_ = it->toBool();
    Q_EMIT sessionActiveChanged(active_);
}

void LogindSessionEvents::watchClock()
{
    // Non-blocking, so that a read with nothing pending can't stall the event loop.
    clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ < 0 || !armClock()) {
        qCInfo(lcLaunch) << "Clock changes are not followed.";
        return;
    }
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockFd_, QSocketNotifier::Read);
    connect(clockNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // errno is tested before armClock, whose own system call could overwrite it. The timer is
        // set again before the signal goes out, so receivers run with the watch in place.
        const bool cancelled = ::read(clockFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
        armClock();
        if (cancelled)
            Q_EMIT clockChanged();
    });
}

// A timer that never expires on its own: setting the wall clock cancels it, and that is the event.
bool LogindSessionEvents::armClock()
{
    itimerspec spec{};
    // Far in the future yet well below the type's limit; zero would disarm the timer. Cancelling
    // on a clock change requires an absolute time on the real-time clock.
    spec.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    return timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

} // namespace platform
