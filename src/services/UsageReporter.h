#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Defaults;
class Timer;
} // namespace platform

namespace services {

// What the program is doing now, as the check-in reports it.
struct UsageSnapshot {
    QString status;
    qint64 captures = 0;
};

// The body of one check-in.
struct UsageReport {
    QString install;
    QString version;
    QString status;
    qint64 captures = 0;

    // Compact JSON with the keys in the order the service reads them.
    QByteArray toJson() const;
};

// What the last delivered check-in carried; every field may be missing. `captures` is that day's
// count, kept up to date through the day, so that a later start goes on from it, not from nothing.
struct UsageSchedule {
    std::optional<QString> day;
    std::optional<QString> status;
    std::optional<bool> captured;
    std::optional<qint64> captures;

    QJsonObject toJson() const;
    // None when a field has the wrong type.
    static std::optional<UsageSchedule> fromJson(const QJsonObject& object);
};

// The day of `when` in the user's time zone, "YYYY-MM-DD".
QString usageDayKey(const QDateTime& when);
bool shouldSendUsage(const QString& day, const QString& status, bool captured,
                     const std::optional<UsageSchedule>& schedule);

// The daily check-in: sends nothing before the user has seen what it sends, nothing within an hour
// of the first launch, and then only when the day, the status or whether anything was captured
// differs from what was last delivered. Main thread only.
class UsageReporter final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 firstCheckInDelaySeconds = 3600;
    static constexpr std::chrono::seconds tickInterval{900};

    // Hands the report over and answers with whether the service took it, later and on the main
    // thread, never inside the call; the answer is dropped when `context` has gone.
    using Deliver = std::function<void(const UsageReport& report, QObject* context, std::function<void(bool)> done)>;

    UsageReporter(platform::Defaults& defaults, QString version, platform::Clock& clock,
                  std::function<UsageSnapshot()> current, Deliver deliver, QObject* parent = nullptr);
    ~UsageReporter() override;

    const QString& version() const { return version_; }
    const QDateTime& firstCheckInAt() const { return firstCheckInAt_; }
    bool sending() const { return sending_; }

    bool enabled() const { return enabled_; }
    // Publishes and stores the flag, then checks in.
    void setEnabled(bool on);

    // One check-in pass; sends only when every gate lets it.
    void checkIn();

    // Whether the user has been shown what the statistics are (which lets check-ins go out).
    bool explained() const;
    // Records that they have been shown, running one check-in the first time; nothing after that.
    void markExplained();
    // A check-in now, then one every 15 minutes on the clock that counts through sleep.
    void start();

    // The stored identifier when it is a UUID, else a new one, stored; upper case either way.
    QString installID();
    std::optional<UsageSchedule> loadSchedule() const;
    void saveSchedule(const UsageSchedule& schedule);

Q_SIGNALS:
    void enabledChanged(bool on);

private:
    void deliverNow(const UsageReport& report, const UsageSchedule& delivered);
    void delivered(bool ok, const UsageSchedule& schedule);
    void tick();
    // The captures of `day`: what the stored schedule counted for it, and this run's since.
    qint64 dayCaptures(const QString& day, qint64 runCaptures, const std::optional<UsageSchedule>& stored);

    platform::Defaults& defaults_;
    QString version_;
    platform::Clock& clock_;
    std::function<UsageSnapshot()> current_;
    Deliver deliver_;
    QDateTime firstCheckInAt_;
    bool enabled_ = true;
    bool sending_ = false;
    bool again_ = false;
    std::unique_ptr<platform::Timer> ticking_;
    // The day being counted, its count before this run's captures since `runBase`.
    struct DayTally {
        QString day;
        qint64 base = 0;
        qint64 runBase = 0;
    };
    std::optional<DayTally> tally_;
    qint64 lastRunCaptures_ = 0;
};

} // namespace services
