/*
 * Sends usage reports to an HTTP server on the loopback address and checks what goes over the wire
 * and which answers count as delivered. The helper deliver() makes one delivery with a fixed
 * report and waits for its yes or no. The server's record of requests then shows what the returned
 * value can't: exact bytes, headers, cookies and redirects.
 */
#include "services/UsageReporterDelivery.h"
#include "fakes/FakeClock.h"
#include "support/LoopbackService.h"

#include <QObject>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <optional>

using services::ServiceEndpoint;
using services::UsageReport;
using testsupport::LoopbackService;

namespace {

const UsageReport usageReport{QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3"), QStringLiteral("2.4.1"),
                              QStringLiteral("active"), 7};

// Returns nullopt if no answer comes in time, which differs from false, a delivery known to have
// failed. The callback writes to a local by reference, so the wait has to end before the function
// returns.
std::optional<bool> deliver(const ServiceEndpoint& endpoint)
{
    QObject context;
    fakes::FakeClock clock;
    std::optional<bool> answer;
    services::usageDelivery(endpoint, clock)(usageReport, &context, [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer.has_value()) << "never inside the call";
    testsupport::waitFor([&] { return answer.has_value(); });
    return answer;
}

TEST(UsageDelivery, PostsTheReportBytesWithItsHeadersAndKeepsNoCookie)
{
    LoopbackService service;
    service.answer("/api/usage", [](httplib::Response& out) {
        out.status = 200;
        out.set_header("Set-Cookie", "visitor=1; Path=/");
        out.set_content("thanks", "text/plain");
    });
    const auto endpoint = ServiceEndpoint::parse(service.base());
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(deliver(*endpoint), true) << "a body in the answer is ignored";
    // Repeated because the first answer set a cookie; a client that kept it would send it with
    // this request.
    EXPECT_EQ(deliver(*endpoint), true);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/api/usage");
        // Compared as text, so the order of the keys and the lack of spaces are part of what is
        // promised.
        EXPECT_EQ(
            r.body,
            R"({"install":"0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3","version":"2.4.1","status":"active","captures":7})");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("User-Agent"), "Quillbox");
        EXPECT_EQ(r.header("Accept-Language"), "*");
        EXPECT_FALSE(r.has("Cookie")) << "the service's cookie is never sent back";
        EXPECT_FALSE(r.has("Authorization"));
    }
}

TEST(UsageDelivery, OnlyATwoHundredAnswerCountsAndARedirectIsNotFollowed)
{
    LoopbackService service;
    // The redirect target answers 200, so a client that followed the 301 or 307 would wrongly
    // report a delivery.
    service.answer("/elsewhere", 200);
    const auto endpoint = ServiceEndpoint::parse(service.base());
    ASSERT_TRUE(endpoint);
    struct Case {
        int status;
        bool delivered;
    };
    for (const Case c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{301, false}, Case{307, false},
                         Case{400, false}, Case{500, false}}) {
        service.answer("/api/usage", [status = c.status](httplib::Response& out) {
            out.status = status;
            if (status >= 300 && status < 400)
                out.set_header("Location", "/elsewhere");
        });
        EXPECT_EQ(deliver(*endpoint), c.delivered) << c.status;
    }
    for (const auto& r : service.requests())
        EXPECT_EQ(r.path, "/api/usage") << "no redirect was followed";
}

TEST(UsageDelivery, NoServiceOrNoAnswerIsNotDelivered)
{
    // Without an endpoint the delivery function still exists and still answers later with false,
    // whereas the update feed's function is empty in that case.
    EXPECT_EQ(deliver(ServiceEndpoint()), false);
    // A port that was free a moment ago and has no listener now.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port has to be read while the probe listens, as closing it gives the number up.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const auto endpoint = ServiceEndpoint::parse(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(deliver(*endpoint), false);
}

} // namespace
