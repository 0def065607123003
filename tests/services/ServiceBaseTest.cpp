#include "services/OrderedJson.h"
#include "services/ServiceEndpoint.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using services::OrderedJson;
using services::ServiceEndpoint;

TEST(ServiceEndpoint, TakesHttpsAnywhereAndPlainHttpOnlyOnThisMachine)
{
    struct Case {
        const char* text;
        bool usable;
    };
    const Case cases[] = {
        {"https://quillbox.example", true},
        {"https://quillbox.example:8443/base/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.3.4.5", true},
        {"http://localhost:9000", true},
        {"http://[::1]:9000", true},
        {"http://quillbox.example", false},
        {"http://10.0.0.1", false},
        {"http://localhost.example.com", false},
        {"ftp://quillbox.example", false},
        {"quillbox.example", false},
        {"https://", false},
        {"https://user:secret@quillbox.example", false},
        {"https://quillbox.example/?q=1", false},
    };
    for (const Case& c : cases) {
        QString problem;
        const auto endpoint = ServiceEndpoint::parse(QString::fromLatin1(c.text), &problem);
        EXPECT_EQ(endpoint.has_value(), c.usable) << c.text;
        EXPECT_EQ(problem.isEmpty(), c.usable) << c.text;
        if (endpoint) {
            EXPECT_TRUE(endpoint->isAvailable()) << c.text;
        }
    }
}

TEST(ServiceEndpoint, JoinsPathsOntoTheBaseAndGivesNothingWithoutAService)
{
    EXPECT_EQ(ServiceEndpoint::parse(QStringLiteral("https://q.example"))->url(QStringLiteral("/api/usage")),
              QUrl(QStringLiteral("https://q.example/api/usage")));
    EXPECT_EQ(ServiceEndpoint::parse(QStringLiteral("http://127.0.0.1:5000/v1/"))->url(QStringLiteral("/api/feedback")),
              QUrl(QStringLiteral("http://127.0.0.1:5000/v1/api/feedback")));
    const ServiceEndpoint none;
    EXPECT_FALSE(none.isAvailable());
    EXPECT_TRUE(none.url(QStringLiteral("/api/usage")).isEmpty());
}

TEST(ServiceEndpoint, TheEnvironmentTakesThePlaceOfTheBuildAndABadValueSwitchesTheServiceOff)
{
    const QByteArray before = qgetenv("QUILLBOX_SERVICE_URL");
    const bool wasSet = qEnvironmentVariableIsSet("QUILLBOX_SERVICE_URL");
    qputenv("QUILLBOX_SERVICE_URL", "http://127.0.0.1:7070");
    EXPECT_EQ(ServiceEndpoint::configured().url(QStringLiteral("/x")), QUrl(QStringLiteral("http://127.0.0.1:7070/x")));
    qputenv("QUILLBOX_SERVICE_URL", "http://service.example");
    EXPECT_FALSE(ServiceEndpoint::configured().isAvailable());
    qputenv("QUILLBOX_SERVICE_URL", "");
    EXPECT_FALSE(ServiceEndpoint::configured().isAvailable());
    if (wasSet)
        qputenv("QUILLBOX_SERVICE_URL", before);
    else
        qunsetenv("QUILLBOX_SERVICE_URL");
}

TEST(OrderedJson, KeepsTheKeysInTheOrderTheyCameAndEscapesAsQtDoes)
{
    OrderedJson file = OrderedJson::object();
    file.add(QStringLiteral("zeta"), 1)
        .add(QStringLiteral("alpha"), QStringLiteral("quote \" backslash \\ line\nend é"))
        .add(QStringLiteral("nothing"), QJsonValue::Null)
        .add(QStringLiteral("on"), true)
        .add(QStringLiteral("files"), OrderedJson::array()
                                          .append(OrderedJson::object()
                                                      .add(QStringLiteral("name"), QStringLiteral("a.png"))
                                                      .add(QStringLiteral("data"), QStringLiteral("AA==")))
                                          .append(2.5));
    const QByteArray text = file.toJson();
    EXPECT_EQ(text, QByteArray(R"({"zeta":1,"alpha":"quote \" backslash \\ line\nend )") + QStringLiteral("é").toUtf8()
                        + R"(","nothing":null,"on":true,"files":[{"name":"a.png","data":"AA=="},2.5]})");
    QJsonParseError error;
    const QJsonObject read = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(read.value(QStringLiteral("alpha")).toString(), QStringLiteral("quote \" backslash \\ line\nend é"));
    EXPECT_EQ(OrderedJson::object().toJson(), "{}");
    EXPECT_EQ(OrderedJson::array().toJson(), "[]");
}

} // namespace
