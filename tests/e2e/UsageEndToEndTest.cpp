/*
 * Runs the built program against a service on the loopback interface and checks which requests a
 * start sends and what the program then stores. The settings file and the environment are prepared
 * in beforeStart(), since the program has to find both when it comes up. A derived fixture fills
 * `earlier` first and then calls the base version, which merges those values into the file. The
 * tests work from outside: they poll the service's list of requests, the settings file and the
 * open windows until the expected state shows or a time limit ends the wait.
 */
#include "e2e/RunningProgram.h"
#include "support/LoopbackService.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The built program against the maker's service on this machine, with the statistics explained
// and the first launch long past.
class UsageEndToEndTest : public testsupport::RunningProgram {
protected:
    // The service has its answers before the program can ask for them, and its address reaches the
    // program through the environment.
    void beforeStart() override
    {
        service.answer("/api/usage", 204);
        service.answer("/api/updates/linux", 200,
                       R"({"version":"9999","shortVersion":"99.0","downloadPage":"https://quillbox.example/get"})");
        const QString folder = home.filePath(QStringLiteral("config/com.quillbox.mac"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QJsonObject values{{QStringLiteral("shownIntroduction"), true},
                           {QStringLiteral("usageExplained"), true},
                           {QStringLiteral("usageFirstLaunch"), 1.0e9}};
        // Inserted after the fixed values, so a key in `earlier` replaces a fixed value of the
        // same name.
        for (auto it = earlier.begin(); it != earlier.end(); ++it)
            values.insert(it.key(), it.value());
        file.write(QJsonDocument(values).toJson());
        file.close();
        environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), service.base());
    }

    // Reads the file anew on each call. While it can't be opened or doesn't parse, the result is
    // an empty object, so a polling caller just tries again.
    QJsonObject storedDefaults() const
    {
        QFile file(home.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    size_t requestsTo(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& r : service.requests())
            n += r.path == path;
        return n;
    }

    testsupport::LoopbackService service;
    // What an earlier run left in the settings.
    QJsonObject earlier;
};

// An earlier run today checked in after its first capture.
class UsageSameDayTest : public UsageEndToEndTest {
protected:
    // `earlier` must be set before the base call, which writes it to disk.
    void beforeStart() override
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        earlier = {{QStringLiteral("installID"), QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3")},
                   {QStringLiteral("usageSchedule"), QJsonObject{{QStringLiteral("day"), today},
                                                                 {QStringLiteral("status"), QStringLiteral("active")},
                                                                 {QStringLiteral("captured"), true},
                                                                 {QStringLiteral("captures"), 1}}}};
        UsageEndToEndTest::beforeStart();
    }
};

TEST_F(UsageEndToEndTest, ALaunchChecksInAndMarksAFoundUpdateWithoutAWindow)
{
    // Gives a copy of the first request to that path, or nullopt while none has come.
    const auto requestTo = [&](const std::string& path) -> std::optional<testsupport::LoopbackService::Request> {
        for (const auto& r : service.requests())
            if (r.path == path)
                return r;
        return std::nullopt;
    };
    // Waits for both requests together, as either may arrive first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestTo("/api/usage") && requestTo("/api/updates/linux"); }, 15000));
    const auto usage = *requestTo("/api/usage");
    EXPECT_EQ(usage.method, "POST");
    // Anchored at both ends, so an extra field, another key order or a space between fields fails
    // the match. The count is 0 because nothing has been captured.
    static const QRegularExpression body(QStringLiteral(
        R"(^\{"install":"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}","version":"[^"]+","status":"active","captures":0\}$)"));
    EXPECT_TRUE(body.match(QString::fromStdString(usage.body)).hasMatch()) << usage.body;
    EXPECT_EQ(usage.header("User-Agent"), "Quillbox");
    const auto feed = *requestTo("/api/updates/linux");
    EXPECT_EQ(feed.method, "GET");
    EXPECT_TRUE(feed.query.empty());
    EXPECT_TRUE(feed.body.empty());

    // Polled because the program may write its settings after the requests were seen. The stored
    // build is the feed's `version`, 9999, and not its `shortVersion`, 99.0.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return storedDefaults().value(QStringLiteral("updateMark.pendingBuild")) == QStringLiteral("9999")
                   && storedDefaults().contains(QStringLiteral("usageSchedule"));
        },
        10000))
        << QJsonDocument(storedDefaults()).toJson().constData();
    // 32 hex digits and 4 hyphens make 36 characters.
    EXPECT_EQ(storedDefaults().value(QStringLiteral("installID")).toString().size(), 36);
    EXPECT_TRUE(windowsMatching(QStringLiteral("Software Update"), false).isEmpty()) << "a daily look opens no window";
}

TEST_F(UsageSameDayTest, TwoMoreStartsOnTheSameDaySendNoCheckIn)
{
    // The service keeps its requests across both starts, so the number of feed requests to wait
    // for equals `start`: 1, then 2.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        if (start > 1) {
            // The running copy has to be gone before the next launch, or the two would overlap.
            first.terminate();
            ASSERT_TRUE(first.waitForFinished(10000));
            launch();
        }
        // The daily look at the update feed goes out at start, as a check-in would; a picture
        // handed over opens once launching has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/api/updates/linux") == size_t(start); }, 15000));
        const QString picture = home.filePath(QStringLiteral("shot%1.png").arg(start));
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(picture));
        EXPECT_EQ(startAgain({picture}).first, 0);
        ASSERT_TRUE(windowNamed(QStringLiteral("^Mark Up$")));
        // Checked last, after the feed request and the opened window, and counted over both
        // starts.
        EXPECT_EQ(requestsTo("/api/usage"), 0u);
    }
}

} // namespace
