/*
 * Checks how a starting program decides whether it may run or must give way to another copy of
 * itself. The first group compares two process descriptions directly and fixes the order in which
 * state, start time and process id count. The later groups go through the whole claim against a
 * fake system: running copies are looked at first, then the lock file in the data folder is tried.
 * A claim ends as true, as false when another copy holds the place, or as an error with a readable
 * reason.
 */
#include "shell/InstanceGuard.h"
#include "fakes/FakeInstanceSystem.h"
#include "support/LaunchLog.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace shell;
using platform::RunningCopy;

namespace {

const QDateTime nine(QDate(2026, 1, 1), QTime(9, 0));

// The defaults describe a living quillbox process that is still launching, so a case spells out
// just what differs. The executable comes last here but second in the record.
RunningCopy copy(qint64 pid, std::optional<QDateTime> launched, bool finished = false, bool terminated = false,
                 std::optional<QString> exe = QStringLiteral("quillbox"))
{
    return {pid, std::move(exe), std::move(launched), finished, terminated};
}

struct EarlierCase {
    const char* name;
    RunningCopy other;
    RunningCopy current;
    bool yields;
};

class EarlierInstanceTest : public testing::TestWithParam<EarlierCase> {};

TEST_P(EarlierInstanceTest, DecidesWhichCopyYields)
{
    const EarlierCase& c = GetParam();
    EXPECT_EQ(InstanceGuard::isEarlierInstance(c.other, c.current), c.yields);
    // Two copies starting together must agree on exactly one survivor.
    if (!c.other.finishedLaunching && !c.current.finishedLaunching && c.other.processID != c.current.processID
        && !c.other.terminated && c.other.executableName == c.current.executableName) {
        // Swapping the arguments must flip the answer, or both copies would quit or both would
        // stay. For example, 500 started at 08:59:59 beats 100 started at 09:00:00, and the
        // swapped call must say false. Equal ids are left out because a process compared with
        // itself gives false both ways.
        EXPECT_NE(InstanceGuard::isEarlierInstance(c.current, c.other), c.yields);
    }
}

// Each case isolates one rule. Process 500 started a minute later and has the higher id, yet wins
// because it finished launching. With no finished copy the start time decides, and ids settle a
// tie or a missing date: 50 beats 100, while 150 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierInstanceTest,
    testing::Values(
        EarlierCase{"ThisProcessItself", copy(100, nine), copy(100, nine), false},
        EarlierCase{"AGoneProcessIsIgnored", copy(50, nine.addSecs(-60), true, true), copy(100, nine), false},
        EarlierCase{"AnotherProgram", copy(50, nine.addSecs(-60), true, false, QStringLiteral("quillbox-helper")),
                    copy(100, nine), false},
        EarlierCase{"UnreadableExecutable", copy(50, nine.addSecs(-60), true, false, std::nullopt), copy(100, nine),
                    false},
        EarlierCase{"AFinishedCopyAlwaysWins", copy(500, nine.addSecs(60), true), copy(100, nine), true},
        EarlierCase{"TheEarlierStartWins", copy(500, nine.addSecs(-1)), copy(100, nine), true},
        EarlierCase{"TheLaterStartYields", copy(50, nine.addSecs(1)), copy(100, nine), false},
        EarlierCase{"ATieGoesToTheLowerId", copy(50, nine), copy(100, nine), true},
        EarlierCase{"AMissingDateGoesToTheLowerId", copy(150, std::nullopt), copy(100, nine), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceGuard, TheExecutableNameAloneMakesTheApplication)
{
    EXPECT_TRUE(InstanceGuard::isSameApplication(QStringLiteral("quillbox")));
    EXPECT_FALSE(InstanceGuard::isSameApplication(QStringLiteral("Quillbox")));
    EXPECT_FALSE(InstanceGuard::isSameApplication(std::nullopt));
}

using testsupport::LaunchLog;

TEST(InstanceGuard, ClaimsTheLockInTheDataFolderWhenNoOtherCopyRuns)
{
    fakes::FakeInstanceSystem system;
    // A finished, older process would win if it were the same program, so the different executable
    // name is what lets the claim succeed.
    system.others = {copy(50, nine.addSecs(-60), true, false, QStringLiteral("editor"))};
    const auto claimed = InstanceGuard::claim(system);
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(*claimed);
    // One copy per display: the lock is named by it, as the hand-over socket is.
    EXPECT_EQ(system.lockPaths, QStringList{QStringLiteral("/data/com.quillbox.mac/Quillbox.instance._0.lock")});
    system.display = QStringLiteral("host_12");
    system.lockPaths.clear();
    EXPECT_TRUE(InstanceGuard::claim(system));
    EXPECT_EQ(system.lockPaths, QStringList{QStringLiteral("/data/com.quillbox.mac/Quillbox.instance.host_12.lock")});
}

struct ClaimCase {
    const char* name;
    bool otherRuns;
    bool lockFree;
    std::optional<int> folderError;
    std::optional<int> lockError;
    // Empty: refused because another copy runs; else the start fails with a reason that says this.
    const char* reason;
};

class ClaimRefusedTest : public testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimRefusedTest, RefusesAndLogsOnlyRealFailures)
{
    const ClaimCase& c = GetParam();
    fakes::FakeInstanceSystem system;
    if (c.otherRuns)
        system.others = {copy(50, nine.addSecs(-60), true)};
    system.lockFree = c.lockFree;
    system.folderError = c.folderError;
    system.lockError = c.lockError;
    // The log is set up before the claim so that critical messages written during it are
    // collected.
    LaunchLog log(QtCriticalMsg);
    const auto claimed = InstanceGuard::claim(system);
    // An empty reason stands for an orderly refusal: the result then holds a value, and that value
    // is false.
    const bool failed = *c.reason != '\0';
    ASSERT_EQ(claimed.hasValue(), !failed);
    if (failed)
        EXPECT_TRUE(claimed.error().contains(QString::fromLatin1(c.reason))) << claimed.error().toStdString();
    else
        EXPECT_FALSE(*claimed);
    EXPECT_EQ(LaunchLog::lines,
              failed ? QStringList{QStringLiteral("Could not acquire the local instance lock.")} : QStringList{});
    // A copy found running settles it before the lock is touched.
    if (c.otherRuns) {
        EXPECT_TRUE(system.lockPaths.isEmpty());
    }
}

// Both error cases keep the lock free and no other copy running, so the injected errno alone
// causes the failure. EACCES on the folder must surface as the folder's path followed by the
// system's text for that error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimRefusedTest,
    testing::Values(ClaimCase{"AnotherCopyRuns", true, true, std::nullopt, std::nullopt, ""},
                    ClaimCase{"TheLockIsHeldElsewhere", false, false, std::nullopt, std::nullopt, ""},
                    ClaimCase{"TheFolderCannotBeMade", false, true, EACCES, std::nullopt, "/data: Permission denied"},
                    ClaimCase{"TheLockFileCannotBeOpened", false, true, std::nullopt, ELOOP,
                              "/data/com.quillbox.mac/Quillbox.instance._0.lock: Too many levels of symbolic links"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
