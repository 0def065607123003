/*
 * Tests when a usage report goes out and what it carries, with a fake clock, fake stored defaults
 * and a fake delivery that records the reports. A check-in has to pass several gates: sharing is
 * on, the explanation was seen, the first hour is over, and the day, the status or the capture
 * flag differs from the stored schedule. Only a successful delivery updates that schedule, which
 * is how a failed one gets repeated. Apart from the tests of the bare schedule decision, all of
 * this runs through UsageReporter.
 */
#include "services/UsageReporter.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "platform/StoredKeys.h"
#include "support/Settle.h"

#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using services::UsageReport;
using services::UsageReporter;
using services::UsageSchedule;

namespace {

// A launch at ten in the morning, local time, so that hours later it is still the same day.
QDateTime morning(int day = 10)
{
    return QDateTime(QDate(2026, 6, day), QTime(10, 0));
}

// The reporter is built on first use, so tests can store values before its constructor reads them.
// Resetting it while keeping the clock and the defaults imitates a new start of the program.
class UsageReporterTest : public testing::Test {
protected:
    UsageReporter& reporter()
    {
        if (!made)
            made = std::make_unique<UsageReporter>(
                defaults, QStringLiteral("2.4.1"), clock,
                [this] {
                    // Reads the fixture's fields when it is called, so a test changes the status
                    // or the count by plain assignment between check-ins.
                    return services::UsageSnapshot{status, captures};
                },
                [this](const UsageReport& report, QObject* context, std::function<void(bool)> done) {
                    // Recorded before any answer, so sent counts attempts, including those that
                    // fail or are still waiting.
                    sent.push_back(report);
                    if (holdAnswers) {
                        held.push_back(std::move(done));
                        return;
                    }
                    // Answers come through the queue, as the network's do.
                    QMetaObject::invokeMethod(
                        context, [done, ok = accept] { done(ok); }, Qt::QueuedConnection);
                });
        return *made;
    }
    // A reporter whose first hour is over and whose explanation was seen.
    UsageReporter& ready()
    {
        defaults.setValue(platform::stored::usageExplained.name, true);
        // Two hours before the launch, at eight o'clock, so the first hour ended at nine. Both
        // values must be stored before reporter() builds the object.
        defaults.setValue(platform::stored::usageFirstLaunch.name, double(morning().addSecs(-7200).toSecsSinceEpoch()));
        return reporter();
    }
    // Settling runs the queued delivery and its queued answer, so on return the attempt is over
    // unless the answers are being held.
    void checkIn()
    {
        reporter().checkIn();
        testsupport::settle();
    }

    fakes::FakeClock clock{morning()};
    fakes::FakeDefaults defaults;
    QString status = QStringLiteral("active");
    qint64 captures = 0;
    bool accept = true;
    bool holdAnswers = false;
    std::vector<std::function<void(bool)>> held;
    std::vector<UsageReport> sent;
    // Declared last and so destroyed first, before the clock, the defaults and the fields its
    // callbacks read.
    std::unique_ptr<UsageReporter> made;
};

// At noon the first hour is long over, so the missing explanation is the only thing holding the
// report back. Not even an identifier or a schedule may be stored until then. Once the explanation
// is recorded, the next check-in sends without a further wait.
TEST_F(UsageReporterTest, NothingGoesOutBeforeTheExplanationWhateverElseHolds)
{
    reporter().start();
    clock.advance(2h);
    testsupport::settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(defaults.contains(platform::stored::installID.name)) << "nothing is made before the explanation";
    EXPECT_FALSE(defaults.contains(platform::stored::usageSchedule.name));

    defaults.setValue(platform::stored::usageExplained.name, true);
    checkIn();
    EXPECT_EQ(sent.size(), 1u) << "explained after the first hour: at once";
}

TEST_F(UsageReporterTest, NothingGoesOutWithinTheFirstHourThenTheNextTickSendsOnce)
{
    defaults.setValue(platform::stored::usageExplained.name, true);
    reporter().start();
    testsupport::settle();
    EXPECT_TRUE(sent.empty()) << "at the first launch";
    // 2700 seconds cover the ticks at 15, 30 and 45 minutes. The next 900 bring the tick at
    // exactly 60, which already counts as past the first hour.
    clock.advance(2700s);
    testsupport::settle();
    EXPECT_TRUE(sent.empty()) << "the tick at 45 minutes";
    clock.advance(900s);
    testsupport::settle();
    ASSERT_EQ(sent.size(), 1u) << "the tick at the hour";
    clock.advance(900s);
    checkIn();
    EXPECT_EQ(sent.size(), 1u) << "the same day, status and flag send once";
}

// A tick that came due during sleep must run on waking. Although 96 quarters of an hour fit into
// 24 hours, each sleep leads to one report, because after the first send the day is marked as
// delivered.
TEST_F(UsageReporterTest, TheTickCountsThroughSleep)
{
    ready().start();
    testsupport::settle();
    ASSERT_EQ(sent.size(), 1u);
    // Asleep over the next day: only the boot clock moved.
    clock.suspend(24h);
    testsupport::settle();
    EXPECT_EQ(sent.size(), 2u) << "the tick due during sleep sends for the new day";
    // So does each tick after it.
    clock.suspend(24h);
    testsupport::settle();
    EXPECT_EQ(sent.size(), 3u) << "the next tick, through the next sleep";
}

TEST_F(UsageReporterTest, TheChecksComeEveryQuarterOfAnHour)
{
    // The first hour ends ten minutes after this launch.
    defaults.setValue(platform::stored::usageExplained.name, true);
    // The first launch was at 9:10, so the hour ends at 10:10. At 10:14:59 a report would be
    // allowed, but nothing has asked for one yet; the tick at 10:15 does. This separates the
    // rhythm of the ticks from the end of the first hour.
    defaults.setValue(platform::stored::usageFirstLaunch.name, double(morning().addSecs(-50 * 60).toSecsSinceEpoch()));
    reporter().start();
    clock.advance(14min + 59s);
    testsupport::settle();
    EXPECT_TRUE(sent.empty()) << "before the first quarter of an hour";
    clock.advance(1s);
    testsupport::settle();
    EXPECT_EQ(sent.size(), 1u) << "the check a quarter of an hour after the launch";
}

TEST_F(UsageReporterTest, TheReportCarriesTheKeysInOrderAndTheScheduleWhatWasDelivered)
{
    defaults.setValue(platform::stored::installID.name, QStringLiteral("0f8a2c4e-1b3d-4e5f-a6b7-c8d9e0f1a2b3"));
    captures = 3;
    ready();
    checkIn();
    ASSERT_EQ(sent.size(), 1u);
    // QJsonObject sorts its keys, which would put captures first, so this order has to be produced
    // some other way. The identifier was stored in lower case and is reported in capitals.
    EXPECT_EQ(
        sent[0].toJson(),
        QByteArray(
            R"({"install":"0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3","version":"2.4.1","status":"active","captures":3})"));
    // The stored flag is derived from the count: 3 captures make captured true. It is the flag,
    // not the count, that decides about the next report.
    EXPECT_EQ(defaults.objectValue(platform::stored::usageSchedule.name),
              (QJsonObject{{QStringLiteral("day"), QStringLiteral("2026-06-10")},
                           {QStringLiteral("status"), QStringLiteral("active")},
                           {QStringLiteral("captured"), true},
                           {QStringLiteral("captures"), 3}}));
}

// The trigger is the step from no capture to the first one, not the number: going from 0 to 1
// sends, going from 1 to 2 does not. Otherwise each capture would cause a request.
TEST_F(UsageReporterTest, TheDayTheStatusOrTheFirstCaptureSendAgain)
{
    ready();
    checkIn();
    checkIn();
    EXPECT_EQ(sent.size(), 1u) << "nothing changed";
    captures = 1;
    checkIn();
    EXPECT_EQ(sent.size(), 2u) << "the first capture of the day";
    captures = 2;
    checkIn();
    EXPECT_EQ(sent.size(), 2u) << "a second capture changes nothing";
    status = QStringLiteral("other");
    checkIn();
    EXPECT_EQ(sent.size(), 3u) << "a new status word";
    clock.advance(24h);
    checkIn();
    EXPECT_EQ(sent.size(), 4u) << "a new day";
}

TEST_F(UsageReporterTest, AStartLaterTheSameDayGoesOnFromTheDaysCountAndSendsNothingMore)
{
    ready().start();
    testsupport::settle();
    captures = 1;
    checkIn();
    ASSERT_EQ(sent.size(), 2u) << "the day's check-in and its first capture";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // Only the clock and the stored defaults survive the reset. The program's own counter
        // begins again at 0, so the reporter has to add the earlier starts' captures from storage;
        // without that, the first capture after a restart would look like the first of the day and
        // send again.
        made.reset();
        captures = 0;
        clock.advance(1h);
        reporter().start();
        testsupport::settle();
        captures = 1;
        checkIn();
        EXPECT_EQ(sent.size(), 2u) << "nothing more that day, at the start or at its first capture";
    }
    // A new status forces a report, which makes the carried count visible: one capture in each of
    // three starts gives 3.
    status = QStringLiteral("other");
    checkIn();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back().captures, 3) << "the day's captures over all three starts";
    made.reset();
    captures = 0;
    // The carried count belongs to its day, so the next day's report begins at 0 and does not
    // repeat the 3.
    clock.advance(24h);
    reporter().start();
    testsupport::settle();
    ASSERT_EQ(sent.size(), 4u) << "a new day";
    EXPECT_EQ(sent.back().captures, 0);
}

// The schedule records what was delivered, not what was tried. Storing it before the answer would
// lose the day's report whenever the network failed.
TEST_F(UsageReporterTest, AFailedDeliveryLeavesTheScheduleSoTheNextTriggerTriesAgain)
{
    ready();
    accept = false;
    checkIn();
    EXPECT_FALSE(defaults.contains(platform::stored::usageSchedule.name));
    accept = true;
    checkIn();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(defaults.contains(platform::stored::usageSchedule.name));
}

TEST_F(UsageReporterTest, CheckInsDuringADeliveryRunOnceAfterIt)
{
    ready();
    // With the answers held, the delivery stays open for as long as the test needs, which the
    // queued answers would not allow.
    holdAnswers = true;
    checkIn();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(reporter().sending());
    // Two check-ins during one delivery merge into a single later one; they neither start a second
    // delivery nor pile up.
    reporter().checkIn();
    reporter().checkIn();
    testsupport::settle();
    EXPECT_EQ(sent.size(), 1u) << "never two at once";

    // It failed: the one queued check-in sends again, once.
    std::exchange(held, {}).front()(false);
    testsupport::settle();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(held.size(), 1u);
    reporter().checkIn();
    // The list is emptied before the answer runs, so a delivery started as a result is the only
    // entry found in it afterwards.
    std::exchange(held, {}).front()(true);
    testsupport::settle();
    EXPECT_EQ(sent.size(), 2u) << "the queued check-in finds the day delivered";
    EXPECT_FALSE(reporter().sending());
}

// checkIn() already counts as sending before the delivery function is called, and this gap is what
// the test uses. Switching off within it cancels the report, which is why nothing was recorded.
// Switching on again checks in by itself, without waiting for a tick.
TEST_F(UsageReporterTest, SwitchingOffBeforeTheDeliveryRunsSendsNothingAndOnChecksInAtOnce)
{
    ready().checkIn();
    EXPECT_TRUE(reporter().sending());
    reporter().setEnabled(false);
    testsupport::settle();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(reporter().sending());
    EXPECT_EQ(defaults.boolValue(platform::stored::shareUsage.name), false);

    reporter().setEnabled(true);
    testsupport::settle();
    EXPECT_EQ(sent.size(), 1u);
}

// The older mark under usageNoticeShown counts as an explanation whatever its value. Only a number
// in it can also serve as the first launch, and only if none is stored: with 5.0 there and a first
// launch of its own, the latter wins. Without either, the present time is taken.
TEST_F(UsageReporterTest, TheOlderNoticeMarkExplainsAndMaySeedTheFirstLaunch)
{
    const double earlier = double(morning().addDays(-30).toSecsSinceEpoch());
    struct Case {
        const char* name;
        QJsonObject stored;
        std::optional<double> firstLaunch;
        bool explained;
    };
    const Case cases[] = {
        {"a time in the notice mark", {{QStringLiteral("usageNoticeShown"), earlier}}, earlier, true},
        {"another value in it",
         {{QStringLiteral("usageNoticeShown"), QStringLiteral("yes")}},
         double(morning().toSecsSinceEpoch()),
         true},
        {"a first launch of its own wins",
         {{QStringLiteral("usageNoticeShown"), 5.0}, {QStringLiteral("usageFirstLaunch"), earlier}},
         earlier,
         true},
        {"neither", {}, double(morning().toSecsSinceEpoch()), false},
    };
    for (const Case& c : cases) {
        fakes::FakeDefaults stored(c.stored);
        // The constructor does the carrying over. No check-in follows, so the snapshot and
        // delivery functions can stay empty.
        UsageReporter r(stored, QStringLiteral("1"), clock, {}, {});
        EXPECT_EQ(stored.doubleValue(platform::stored::usageFirstLaunch.name), c.firstLaunch) << c.name;
        EXPECT_EQ(stored.boolValue(platform::stored::usageExplained.name).value_or(false), c.explained) << c.name;
        // The first check-in is allowed one hour, 3600 seconds, after the first launch, wherever
        // that time came from.
        EXPECT_EQ(r.firstCheckInAt().toSecsSinceEpoch(), qint64(*c.firstLaunch) + 3600) << c.name;
        EXPECT_TRUE(r.enabled()) << c.name << ": on unless switched off";
    }
}

TEST_F(UsageReporterTest, SettingTheClockBackBeforeTheFirstHourStopsCheckInsUntilThen)
{
    defaults.setValue(platform::stored::usageExplained.name, true);
    // Building the reporter stores ten o'clock as the first launch; it has to happen before the
    // clock is moved.
    reporter();
    clock.setNow(morning().addSecs(3600));
    checkIn();
    ASSERT_EQ(sent.size(), 1u);
    clock.setNow(morning().addSecs(1800).addDays(1));
    checkIn();
    EXPECT_EQ(sent.size(), 2u) << "a new day";
    // 10:10 on the first day lies before the end of the first hour at 11:00. The schedule is
    // removed so that the time alone can hold the report back.
    clock.setNow(morning().addSecs(600));
    defaults.remove(platform::stored::usageSchedule.name);
    checkIn();
    EXPECT_EQ(sent.size(), 2u) << "back inside the first hour";
}

// A stored UUID keeps its value and changes only in case, so an installation does not turn into a
// new one. Anything else, whether other text, a number or nothing at all, is replaced by a fresh
// UUID.
TEST_F(UsageReporterTest, TheInstallIdentifierIsKeptWhenItIsAUuidAndAlwaysReportedInCapitals)
{
    struct Case {
        const char* name;
        QJsonValue stored;
        QString expected; // empty: a new one
    };
    const Case cases[] = {
        {"lower case", QStringLiteral("0f8a2c4e-1b3d-4e5f-a6b7-c8d9e0f1a2b3"),
         QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3")},
        {"upper case", QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3"),
         QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3")},
        {"not a UUID", QStringLiteral("install-1"), {}},
        {"not text", 42, {}},
        {"missing", QJsonValue::Undefined, {}},
    };
    for (const Case& c : cases) {
        fakes::FakeDefaults stored;
        // Undefined means that the key is left out altogether, not stored with an empty value.
        if (!c.stored.isUndefined())
            stored.setValue(platform::stored::installID.name, c.stored);
        UsageReporter r(stored, QStringLiteral("1"), clock, {}, {});
        const QString id = r.installID();
        // 36 characters are 32 hexadecimal digits and 4 hyphens, so the braces that QUuid adds by
        // default must be gone.
        EXPECT_EQ(id.size(), 36) << c.name;
        EXPECT_EQ(id, id.toUpper()) << c.name;
        EXPECT_FALSE(QUuid(id).isNull()) << c.name;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(id, c.expected) << c.name;
        }
        EXPECT_EQ(r.installID(), id) << c.name << ": stable once made";
    }
}

// The decision leans towards sending: a schedule that is missing, lacks its day or status, or
// holds a value of the wrong type counts as nothing delivered. The one exception is a missing
// captured flag, which reads as false. A flag holding the text "no" is not taken for false and
// leads to a report.
TEST(UsageSchedule, TheDecisionSendsOnEveryDifferenceAndOnAScheduleItCannotRead)
{
    const QString day = QStringLiteral("2026-06-10");
    const QString status = QStringLiteral("active");
    struct Case {
        const char* name;
        std::optional<QJsonObject> stored;
        // The present state to compare with the stored one, not the stored flag.
        bool captured;
        bool send;
    };
    const Case cases[] = {
        {"no schedule", std::nullopt, false, true},
        {"the same",
         QJsonObject{
             {QStringLiteral("day"), day}, {QStringLiteral("status"), status}, {QStringLiteral("captured"), false}},
         false, false},
        {"captured missing counts as false",
         QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("status"), status}}, false, false},
        {"the first capture", QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("status"), status}}, true, true},
        {"another day",
         QJsonObject{{QStringLiteral("day"), QStringLiteral("2026-06-09")}, {QStringLiteral("status"), status}}, false,
         true},
        {"no day", QJsonObject{{QStringLiteral("status"), status}}, false, true},
        {"another status", QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("status"), QStringLiteral("old")}},
         false, true},
        {"no status", QJsonObject{{QStringLiteral("day"), day}}, false, true},
        {"a day that is not text", QJsonObject{{QStringLiteral("day"), 20260610}, {QStringLiteral("status"), status}},
         false, true},
        {"a flag that is not a truth value",
         QJsonObject{{QStringLiteral("day"), day},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("captured"), QStringLiteral("no")}},
         false, true},
    };
    for (const Case& c : cases) {
        const auto schedule = c.stored ? UsageSchedule::fromJson(*c.stored) : std::nullopt;
        EXPECT_EQ(services::shouldSendUsage(day, status, c.captured, schedule), c.send) << c.name;
    }
    // The year is padded to four digits, so 987 becomes 0987 and the key keeps its fixed width.
    EXPECT_EQ(services::usageDayKey(QDateTime(QDate(987, 1, 2), QTime(12, 0))), QStringLiteral("0987-01-02"));
}

} // namespace
