#include "e2e/RunningProgram.h"
#include "support/LoopbackService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The built program against the maker's service on this machine, with the statistics explained
// and the first launch long past.
class UsageEndToEndTest : public testsupport::RunningProgram {
protected:
    void beforeStart() override
    {
        service.answer("/api/usage", 204);
        service.answer("/api/updates/linux", 200,
                       R"({"version":"9999","shortVersion":"99.0","downloadPage":"https://quillbox.example/get"})");
        const QString folder = home.filePath(QStringLiteral("config/com.quillbox.mac"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"shownIntroduction", true},
                                             {"usageExplained", true},
                                             {"usageFirstLaunch", 1.0e9}})
                       .toJson());
        file.close();
        environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), service.base());
    }

    QJsonObject storedDefaults() const
    {
        QFile file(home.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    testsupport::LoopbackService service;
};

TEST_F(UsageEndToEndTest, ALaunchChecksInAndMarksAFoundUpdateWithoutAWindow)
{
    const auto requestTo = [&](const std::string& path) -> std::optional<testsupport::LoopbackService::Request> {
        for (const auto& r : service.requests())
            if (r.path == path)
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestTo("/api/usage") && requestTo("/api/updates/linux"); }, 15000));
    const auto usage = *requestTo("/api/usage");
    EXPECT_EQ(usage.method, "POST");
    static const QRegularExpression body(QStringLiteral(
        R"(^\{"install":"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}","version":"[^"]+","status":"active","captures":0\}$)"));
    EXPECT_TRUE(body.match(QString::fromStdString(usage.body)).hasMatch()) << usage.body;
    EXPECT_EQ(usage.header("User-Agent"), "Quillbox");
    const auto feed = *requestTo("/api/updates/linux");
    EXPECT_EQ(feed.method, "GET");
    EXPECT_TRUE(feed.query.empty());
    EXPECT_TRUE(feed.body.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] {
        return storedDefaults().value(QStringLiteral("updateMark.pendingBuild")) == QStringLiteral("9999")
            && storedDefaults().contains(QStringLiteral("usageSchedule"));
    }, 10000)) << QJsonDocument(storedDefaults()).toJson().constData();
    EXPECT_EQ(storedDefaults().value(QStringLiteral("installID")).toString().size(), 36);
    EXPECT_FALSE(xdotool({"search", "--name", "Software Update"})) << "a daily look opens no window";
}

} // namespace
