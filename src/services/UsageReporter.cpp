/*
 * Decides when a usage check-in goes out and remembers what was last delivered. `start`, the
 * timer, the switch and the explanation all lead to `checkIn`, which passes the gates, counts the
 * day's captures, compares them with the stored schedule and queues `deliverNow`. `delivered` ends
 * the round and stores the new schedule only on success, so a failed one is tried again on a later
 * pass. `sending_` keeps a single delivery under way, and `again_` remembers a pass asked for
 * meanwhile.
 */
#include "services/UsageReporter.h"

#include "platform/Clock.h"
#include "platform/StoredKeys.h"
#include "platform/Task.h"
#include "services/OrderedJson.h"

#include <QPointer>
#include <QUuid>

namespace services {

namespace stored = platform::stored;

QByteArray UsageReport::toJson() const
{
    // QJsonObject would sort the keys by name and put "captures" first.
    return OrderedJson::object()
        .add(QStringLiteral("install"), install)
        .add(QStringLiteral("version"), version)
        .add(QStringLiteral("status"), status)
        .add(QStringLiteral("captures"), captures)
        .toJson();
}

QJsonObject UsageSchedule::toJson() const
{
    QJsonObject object;
    if (day)
        object.insert(QStringLiteral("day"), *day);
    if (status)
        object.insert(QStringLiteral("status"), *status);
    if (captured)
        object.insert(QStringLiteral("captured"), *captured);
    if (captures)
        object.insert(QStringLiteral("captures"), *captures);
    return object;
}

// One bad field discards the whole schedule, which `shouldSendUsage` then treats as nothing
// delivered yet. A missing key is fine, but a JSON null is not undefined and is refused.
std::optional<UsageSchedule> UsageSchedule::fromJson(const QJsonObject& object)
{
    UsageSchedule schedule;
    for (auto [key, field] :
         {std::pair{QStringLiteral("day"), &schedule.day}, std::pair{QStringLiteral("status"), &schedule.status}}) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    const QJsonValue captured = object.value(QStringLiteral("captured"));
    if (!captured.isUndefined()) {
        if (!captured.isBool())
            return std::nullopt;
        schedule.captured = captured.toBool();
    }
    const QJsonValue captures = object.value(QStringLiteral("captures"));
    if (!captures.isUndefined()) {
        // Accepts whole numbers from zero up. For 2.5 `toInteger` falls back to 0, the comparison
        // fails and the schedule is refused.
        if (!captures.isDouble() || captures.toDouble() < 0 || captures.toDouble() != double(captures.toInteger()))
            return std::nullopt;
        schedule.captures = captures.toInteger();
    }
    return schedule;
}

QString usageDayKey(const QDateTime& when)
{
    const QDate day = when.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

// Only the first capture of a day matters here, not the count: going from 3 to 7 with the same day
// and status sends nothing.
bool shouldSendUsage(const QString& day, const QString& status, bool captured,
                     const std::optional<UsageSchedule>& schedule)
{
    if (!schedule)
        return true;
    return schedule->day != day || schedule->status != status || schedule->captured.value_or(false) != captured;
}

UsageReporter::UsageReporter(platform::Defaults& defaults, QString version, platform::Clock& clock,
                             std::function<UsageSnapshot()> current, Deliver deliver, QObject* parent)
    : QObject(parent), defaults_(defaults), version_(std::move(version)), clock_(clock), current_(std::move(current)),
      deliver_(std::move(deliver))
{
    defaults_.registerDefault(stored::shareUsage);
    enabled_ = defaults_.value(stored::shareUsage);
    // A stored notice time also counts as having been shown the explanation.
    if (defaults_.contains(stored::usageNoticeShown))
        defaults_.setValue(stored::usageExplained, true);
    // Kept in seconds since the epoch: the stored value, else the notice time, else now. Storing
    // it means later starts do not begin the hour's wait afresh.
    std::optional<double> firstLaunch = defaults_.stored(stored::usageFirstLaunch);
    if (!firstLaunch) {
        firstLaunch = defaults_.stored(stored::usageNoticeShown);
        if (!firstLaunch)
            firstLaunch = double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
        defaults_.setValue(stored::usageFirstLaunch, *firstLaunch);
    }
    firstCheckInAt_ =
        QDateTime::fromMSecsSinceEpoch(qint64(*firstLaunch * 1000.0), Qt::UTC).addSecs(firstCheckInDelaySeconds);
}

UsageReporter::~UsageReporter() = default;

void UsageReporter::setEnabled(bool on)
{
    enabled_ = on;
    Q_EMIT enabledChanged(on);
    defaults_.setValue(stored::shareUsage, on);
    // After switching off, this pass returns at its first test; a delivery already queued is
    // stopped in `deliverNow`.
    checkIn();
}

QString UsageReporter::installID()
{
    // Text that is not a UUID parses to a null one and is replaced below.
    const QUuid kept(defaults_.value(stored::installID));
    if (!kept.isNull())
        return kept.toString(QUuid::WithoutBraces).toUpper();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults_.setValue(stored::installID, made);
    return made;
}

std::optional<UsageSchedule> UsageReporter::loadSchedule() const
{
    const std::optional<QJsonObject> schedule = defaults_.stored(stored::usageSchedule);
    if (!schedule)
        return std::nullopt;
    return UsageSchedule::fromJson(*schedule);
}

void UsageReporter::saveSchedule(const UsageSchedule& schedule)
{
    defaults_.setValue(stored::usageSchedule, schedule.toJson());
}

bool UsageReporter::explained() const
{
    return defaults_.value(stored::usageExplained);
}

void UsageReporter::markExplained()
{
    if (explained())
        return;
    defaults_.setValue(stored::usageExplained, true);
    checkIn();
}

void UsageReporter::checkIn()
{
    if (!enabled_ || !defaults_.value(stored::usageExplained))
        return;
    // A pass during a delivery is put off, not lost: `delivered` runs it.
    if (sending_) {
        again_ = true;
        return;
    }
    const QDateTime now = clock_.now();
    if (now < firstCheckInAt_)
        return;
    const UsageSnapshot snapshot = current_ ? current_() : UsageSnapshot{};
    const QString day = usageDayKey(now);
    const std::optional<UsageSchedule> stored = loadSchedule();
    const qint64 captures = dayCaptures(day, snapshot.captures, stored);
    // The day's count is kept as it grows, so that a start later today goes on from it.
    if (stored && stored->day == day && stored->captures.value_or(0) < captures) {
        // Only the count changes. `captured` must stay as last delivered, or the day's first
        // capture would no longer look like news to `shouldSendUsage`.
        UsageSchedule counted = *stored;
        counted.captures = captures;
        saveSchedule(counted);
    }
    const UsageReport report{installID(), version_, snapshot.status, captures};
    // Fixed together with the report, so what is stored later describes what was sent, even if
    // midnight passes before the answer.
    const UsageSchedule delivered{day, snapshot.status, captures > 0, captures};
    if (!shouldSendUsage(day, snapshot.status, captures > 0, stored))
        return;
    // Set before queueing, so another pass before the queue runs cannot queue a second delivery.
    sending_ = true;
    // The delivery starts from the queue, so a switch turned off in between still stops it.
    platform::postQueued(this, [this, report, delivered] { deliverNow(report, delivered); });
}

// Adds this run's captures since `runBase` to the day's `base`. With 5 stored for today, a new run
// that has made 2 gives 5 + (2 - 0) = 7. If the day then changes and the run stands at 3, the new
// tally starts from the last seen 2 and gives 0 + (3 - 2) = 1.
qint64 UsageReporter::dayCaptures(const QString& day, qint64 runCaptures, const std::optional<UsageSchedule>& stored)
{
    if (!tally_) {
        // The first count of this run: an earlier start may have counted today already.
        qint64 base = 0;
        // A schedule that has no count but says something was captured counts as one.
        if (stored && stored->day == day)
            base = stored->captures.value_or(stored->captured.value_or(false) ? 1 : 0);
        tally_ = DayTally{day, base, 0};
    } else if (tally_->day != day) {
        // Captures up to the last pass belong to the day before.
        tally_ = DayTally{day, 0, lastRunCaptures_};
    }
    // Must follow the day change above, which needs the value from the previous pass.
    lastRunCaptures_ = runCaptures;
    return tally_->base + std::max<qint64>(0, runCaptures - tally_->runBase);
}

void UsageReporter::deliverNow(const UsageReport& report, const UsageSchedule& schedule)
{
    // Ends through `delivered` so that `sending_` is cleared; a bare return would block later
    // check-ins.
    if (!enabled_ || !deliver_) {
        delivered(false, schedule);
        return;
    }
    // The reporter may be gone by the time the answer arrives.
    deliver_(report, this, [self = QPointer<UsageReporter>(this), schedule](bool ok) {
        if (self)
            self->delivered(ok, schedule);
    });
}

void UsageReporter::delivered(bool ok, const UsageSchedule& schedule)
{
    sending_ = false;
    if (ok)
        saveSchedule(schedule);
    // `again_` is cleared before the new pass, and `sending_` already is, so that pass can send
    // and a later one can be noted afresh.
    if (std::exchange(again_, false))
        checkIn();
}

void UsageReporter::start()
{
    checkIn();
    ticking_ = clock_.after(std::chrono::duration_cast<platform::Clock::Duration>(tickInterval),
                            platform::Clock::Kind::boot, this, [this] { tick(); });
}

void UsageReporter::tick()
{
    // The next tick is set before the check-in, so the chain goes on whichever gate ends this
    // pass.
    ticking_ = clock_.after(std::chrono::duration_cast<platform::Clock::Duration>(tickInterval),
                            platform::Clock::Kind::boot, this, [this] { tick(); });
    checkIn();
}

} // namespace services
