/*
 * Plants an unsent message and a leftover attachment folder on disk, then restarts the program
 * against a local recording service and checks that the launch posts the message and removes both.
 * The planting has to come before the restart, since only what a launch finds is tested.
 */
#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "support/RawService.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class FeedbackEndToEndTest : public testsupport::RunningProgram {
protected:
    // The first copy again, now with the maker's service on this machine.
    void restartWith(const testsupport::RawService& service)
    {
        TearDown();
        // QProcess hands over its environment when it starts, so the address must be set before
        // start().
        environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), service.base().toString());
        first.setProcessEnvironment(environment);
        first.start(testsupport::quillboxProgram(), {});
        ASSERT_TRUE(first.waitForStarted());
    }
};

TEST_F(FeedbackEndToEndTest, AMessageLeftInTheOutboxGoesOutAtLaunchAndOldMailAttachmentsGo)
{
    const QString outbox = home.filePath(QStringLiteral("data/com.quillbox.mac/Feedback Outbox"));
    ASSERT_TRUE(QDir().mkpath(outbox));
    const QString file = outbox + QStringLiteral("/0F8FAD5B-D9CB-469F-A165-70867728950E.json");
    {
        // The inner scope closes the file, flushing the buffered text to disk before the program
        // starts.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(
            R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"written before the restart","replyTo":"","files":[]})");
    }
    const QString mailBase = runtime() + QStringLiteral("/com.quillbox.mac");
    ASSERT_TRUE(QDir().mkpath(mailBase + QStringLiteral("/Quillbox Feedback 0F8FAD5B-D9CB-469F-A165-70867728950E")));
    chmod(QFile::encodeName(mailBase).constData(), 0700);

    testsupport::RawService service(testsupport::RawService::Mode::record);
    restartWith(service);
    // A failed ASSERT in restartWith returns only from that helper, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;
    // The checks below read once without waiting, so they rely on this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }, 15000)) << firstOutputWith("").constData();
    EXPECT_TRUE(service.head().startsWith("POST /api/feedback HTTP/1.1\r\n")) << service.head().constData();
    EXPECT_EQ(service.header("Idempotency-Key"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_TRUE(service.body().contains("name=\"message\"\r\n\r\nwritten before the restart\r\n"))
        << service.body().constData();
    EXPECT_TRUE(QDir(mailBase).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
