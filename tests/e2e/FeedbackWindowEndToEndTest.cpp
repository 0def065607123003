#include "e2e/RunningProgram.h"
#include "support/LoopbackService.h"
#include "x11support/TestClient.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>

#include <atomic>

namespace {

// The tray menu's "Write to Ozry…" row, as a user finds it under the icon.
const QPoint writeToOzryRow(1650, 240);

// The built program with the maker's service on this machine, the walkthrough long done.
class FeedbackWindowEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override
    {
        service.answer("/api/feedback", [this](httplib::Response& response) { response.status = status.load(); });
        storeDefaults(
            QJsonObject{{QStringLiteral("shownIntroduction"), true}, {QStringLiteral("usageExplained"), true}});
        environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), service.base());
    }

    std::vector<testsupport::LoopbackService::Request> feedback() const
    {
        std::vector<testsupport::LoopbackService::Request> posted;
        for (const auto& request : service.requests())
            if (request.path == "/api/feedback")
                posted.push_back(request);
        return posted;
    }
    QList<QByteArray> feedbackWindows() { return visibleWindows(QStringLiteral("^Write to Ozry$")); }

    testsupport::LoopbackService service;
    std::atomic<int> status = 429;
};

TEST_F(FeedbackWindowEndToEnd, WrittenFeedbackWithTheLastCaptureReachesTheServiceAfterABusyAnswer)
{
    // A capture first, so that the window offers it.
    testsupport::TestClient client;
    ASSERT_NE(captureFrontClientWindow(client), 0u);
    const QString pictures = home.filePath(QStringLiteral("Pictures/Quillbox"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(pictures).entryList(QDir::Files).isEmpty(); }, 15000))
        << firstOutputWith("").constData();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return chooseFromTrayMenu(writeToOzryRow)
                   && QTest::qWaitFor([&] { return feedbackWindows().size() == 1; }, 3000);
        },
        20000))
        << firstOutputWith("").constData();
    const QByteArray window = feedbackWindows().value(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == window; }, 10000));

    // The message takes the keyboard; Tab reaches the offered capture, Space attaches it.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QStringLiteral("The area capture misses the last row")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")}));
    const QSize before = windowSize(window);
    ASSERT_TRUE(before.isValid());
    // Sending waits for the capture to be encoded: the keys do nothing until then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")})
                   && QTest::qWaitFor([&] { return !feedback().empty(); }, 1000);
        },
        15000))
        << firstOutputWith("").constData();

    // Busy: the window grows by the banner that says why, and the same keys send again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowSize(window).height() > before.height(); }, 5000))
        << before.height() << " " << windowSize(window).height();
    status = 204;
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback().size() == 2; }, 10000)) << firstOutputWith("").constData();

    const auto busy = feedback()[0], second = feedback()[1];
    EXPECT_EQ(busy.header("Idempotency-Key"), second.header("Idempotency-Key")) << "the same message again";
    EXPECT_EQ(second.method, "POST");
    const auto text = [&](const std::string& name) -> std::optional<std::string> {
        const auto* part = second.part(name);
        return part ? std::optional(part->content) : std::nullopt;
    };
    EXPECT_EQ(text("message"), "The area capture misses the last row");
    for (const char* name : {"version", "build", "os"})
        EXPECT_TRUE(text(name).has_value() && !text(name)->empty()) << name;
    EXPECT_EQ(text("status"), "active");
    EXPECT_EQ(text("format"), "PNG");
    EXPECT_EQ(text("shortcut"), "Ctrl+Alt+W");
    const auto* file = second.part("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "last-capture.png");
    EXPECT_EQ(file->contentType, "image/png");
    const QImage attached = QImage::fromData(QByteArray::fromStdString(file->content), "PNG");
    EXPECT_EQ(attached.size(), QSize(320, 200)) << "the front window as it was captured";

    // The sent screen: Return is its Done, and the window goes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return xdotool({QStringLiteral("key"), QStringLiteral("Return")})
                   && QTest::qWaitFor([&] { return feedbackWindows().isEmpty(); }, 1000);
        },
        10000));
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
