/*
 * Runs real uploads over HTTP against a service on this machine and checks which answers count as
 * delivery. Each test sets a status and body on CrashService, calls upload(), and then looks at
 * both the result and the requests the service recorded. uploadCrashReport() answers through a
 * callback, so upload() spins an event loop until the callback has run. A report counts as
 * delivered only when a 2xx answer carries the id that was sent, so uploadDetails() and the
 * receipts in the tests must keep the same id.
 */
#include "services/CrashReportUpload.h"

#include "fakes/FakeClock.h"
#include "support/LoopbackService.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace {

using services::CrashDetails;
using services::CrashUploadError;
using services::CrashUploadResult;

// The maker's service on loopback: answers each crash report with the status and body it is given.
class CrashService : public testsupport::LoopbackService {
public:
    // Atomic because httplib runs its handlers on threads of its own while the tests set the value
    // from theirs.
    std::atomic<int> status = 200;
    // Set before upload() is called, so that it is in place when the request arrives.
    std::string body;

    CrashService()
    {
        // Status and body are read when a request comes in, not when the handler is registered,
        // which lets one service answer 500 first and 200 later.
        answer("/api/crash-reports", [this](httplib::Response& response) {
            response.status = status;
            // Gives the client somewhere to go, so the redirect case shows that a 302 is reported
            // as a bad answer and not followed to a success.
            if (status == 302)
                response.set_header("Location", "/elsewhere");
            response.set_content(body, "application/json");
        });
    }

    QUrl url() const { return QUrl(base() + QStringLiteral("/api/crash-reports")); }
    std::vector<QByteArray> bodies() const
    {
        std::vector<QByteArray> bodies;
        for (const Request& request : reports())
            bodies.push_back(QByteArray::fromStdString(request.body));
        return bodies;
    }
    // Uses the same filtered list as bodies(), so equal indexes in the two refer to the same
    // request.
    std::vector<QByteArray> contentTypes() const
    {
        std::vector<QByteArray> types;
        for (const Request& request : reports())
            types.push_back(QByteArray::fromStdString(request.header("Content-Type")));
        return types;
    }

private:
    // Leaves out requests to other paths, so the counts in the tests cover crash reports alone.
    std::vector<Request> reports() const
    {
        std::vector<Request> all = requests();
        std::erase_if(all, [](const Request& r) { return r.path != "/api/crash-reports"; });
        return all;
    }
};

CrashDetails uploadDetails()
{
    return {QStringLiteral("00112233445566778899aabbccddeeff"),
            QStringLiteral("1.0"),
            QStringLiteral("3"),
            QStringLiteral("Debian 12"),
            QStringLiteral("SIGSEGV"),
            QStringLiteral("ab"),
            {{QStringLiteral("Quillbox"), QStringLiteral("ab"), 17}}};
}

// Runs one upload to its end; the guard timer only ends a test that would otherwise hang.
CrashUploadResult upload(const CrashDetails& details, const QUrl& url)
{
    QObject context;
    fakes::FakeClock clock;
    QEventLoop loop;
    // Stays empty until the callback runs, which is how an answer is told apart from the guard
    // timer ending the loop.
    std::optional<CrashUploadResult> result;
    services::uploadCrashReport(details, url, clock, &context, [&](CrashUploadResult r) {
        result = std::move(r);
        loop.quit();
    });
    // The callback must come later, from the event loop. Called at once, its quit() would come
    // before exec() and have no effect, and the loop would wait out the full 30 seconds.
    EXPECT_FALSE(result) << "answered inside the call";
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // The guard timer fired first. The text "no answer" tells this apart from a transfer error
    // reported by the upload itself.
    if (!result)
        return platform::unexpected(CrashUploadError{CrashUploadError::Kind::transfer, QStringLiteral("no answer")});
    return *result;
}

TEST(CrashReportUpload, SucceedsOnlyOnA2xxReceiptForTheSameReport)
{
    using Kind = CrashUploadError::Kind;
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<Kind> failure;
    };
    const std::string matching = R"({"id":"00112233445566778899aabbccddeeff","extra":1})";
    // 299 and 300 mark the upper edge of success. A wrong status or another report's id is
    // badServerResponse; a 2xx body from which no id can be read as text is unreadableReceipt.
    const Case cases[] = {
        {"200 with its receipt", 200, matching, std::nullopt},
        {"201 with its receipt", 201, matching, std::nullopt},
        {"299 with its receipt", 299, matching, std::nullopt},
        {"300 with its receipt", 300, matching, Kind::badServerResponse},
        {"a redirect", 302, matching, Kind::badServerResponse},
        {"500", 500, matching, Kind::badServerResponse},
        {"a receipt for another report", 200, R"({"id":"x"})", Kind::badServerResponse},
        {"an empty answer", 200, "", Kind::unreadableReceipt},
        {"not JSON", 200, "thanks!", Kind::unreadableReceipt},
        {"an id that is not text", 200, R"({"id":5})", Kind::unreadableReceipt},
    };
    for (const Case& c : cases) {
        // A new service for each case, so the request count below starts from zero.
        CrashService service;
        service.status = c.status;
        service.body = c.body;
        const CrashUploadResult result = upload(uploadDetails(), service.url());
        EXPECT_EQ(result.hasValue(), !c.failure) << c.name;
        // Compares kinds only if both sides are failures; a mismatch between success and failure
        // has already been recorded by the line above.
        if (!result && c.failure) {
            EXPECT_EQ(result.error().kind, *c.failure) << c.name << ": " << result.error().description().toStdString();
        }
        // Exactly one request, whatever the answer: an upload does not try again by itself, even
        // after a 500.
        ASSERT_EQ(service.bodies().size(), 1u) << c.name;
        EXPECT_EQ(service.bodies()[0], uploadDetails().toJson()) << c.name;
        EXPECT_EQ(service.contentTypes()[0], "application/json") << c.name;
    }
}

TEST(CrashReportUpload, ARepeatedUploadSendsTheSameBodyAndNoServiceIsAFailure)
{
    CrashService service;
    service.status = 500;
    EXPECT_FALSE(upload(uploadDetails(), service.url()).hasValue());
    service.status = 200;
    service.body = R"({"id":"00112233445566778899aabbccddeeff"})";
    EXPECT_TRUE(upload(uploadDetails(), service.url()).hasValue());
    ASSERT_EQ(service.bodies().size(), 2u);
    // The body holds nothing that varies between attempts, such as a time, so the second attempt
    // repeats the first byte for byte and under the same id.
    EXPECT_EQ(service.bodies()[0], service.bodies()[1]);

    // An empty address fails without a request, but the check inside upload() still requires that
    // failure to arrive through the event loop.
    const CrashUploadResult none = upload(uploadDetails(), QUrl());
    ASSERT_FALSE(none.hasValue());
    EXPECT_EQ(none.error().kind, CrashUploadError::Kind::noService);
}

TEST(CrashReportUpload, AServiceThatIsNotThereIsATransferFailure)
{
    // A port that was free a moment ago and has nobody listening now.
    QTcpServer probe;
    // Without a port argument the system picks a free one. The address has to be built before
    // close(), while serverPort() still returns that port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/crash-reports").arg(probe.serverPort()));
    probe.close();
    const CrashUploadResult result = upload(uploadDetails(), url);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, CrashUploadError::Kind::transfer);
}

} // namespace
