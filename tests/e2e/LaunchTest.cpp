/*
 * Starts the program again while a first copy runs, and checks what reaches that copy. The second
 * start must exit with 0 and print nothing, while the first stays up; a picture named on the
 * second command line shows in the first's output and opens its markup window. The last test ends
 * the first copy with a signal.
 */
#include "e2e/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class LaunchTest : public testsupport::RunningProgram {};

TEST_F(LaunchTest, ASecondStartEndsAtOnceAndLeavesTheFirstRunning)
{
    const auto [code, said] = startAgain({});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(said, QByteArray());
    EXPECT_EQ(first.state(), QProcess::Running);
    const auto [again, saidAgain] = startAgain({});
    EXPECT_EQ(again, 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // The lock's name ends in the display without its first character: display ":99" gives
    // "_99.lock".
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/com.quillbox.mac/Quillbox.instance._%1.lock")
                                                .arg(testsupport::sharedXServer->display().mid(1)))));
}

TEST_F(LaunchTest, APictureGivenToASecondStartReachesTheFirst)
{
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath(QStringLiteral("shot.png"))));
    const auto [code, said] = startAgain({QStringLiteral("shot.png")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(said, QByteArray());
    // The second start gets a relative name, yet the first must report the full path under home.
    const QByteArray line = "Picture file handed over: " + QFile::encodeName(home.filePath(QStringLiteral("shot.png")))
                            + " with 0 more";
    EXPECT_TRUE(firstOutputWith(line).contains(line)) << output.constData();
    EXPECT_TRUE(windowNamed(QStringLiteral("^Mark Up$")));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A folder given the same way reaches the first copy as a name, to be told about, and it goes on.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("folder.png")));
    EXPECT_EQ(startAgain({QStringLiteral("folder.png")}).first, 0);
    const QByteArray named = "Picture file handed over: "
                             + QFile::encodeName(home.filePath(QStringLiteral("folder.png")));
    EXPECT_TRUE(firstOutputWith(named).contains(named)) << output.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(LaunchTest, ATerminationSignalEndsItTheOrdinaryWay)
{
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(5000));
    // QProcess reports CrashExit for a process killed by a signal, so NormalExit shows that the
    // program handled the termination itself.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
