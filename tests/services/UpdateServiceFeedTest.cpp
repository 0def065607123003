/*
 * Tests the update feed from two sides: version comparison and parsing get literal text, while
 * fetching runs against an HTTP server on the loopback address. The tests keep three outcomes
 * apart: an offer, a successful answer with no offer in it, and an error. Fetches go through
 * look(), which makes one request and waits for its callback. The server records the requests, so
 * their method, path and headers are examined together once the fetches are over.
 */
#include "services/UpdateServiceFeed.h"
#include "fakes/FakeClock.h"
#include "support/LoopbackService.h"

#include <gtest/gtest.h>

using services::ServiceEndpoint;
using services::UpdateFeedResult;
using testsupport::LoopbackService;

namespace {

// Parts compare as whole numbers, so 1.10 is above 1.9 and 010 is above 9. A missing part counts
// as zero, which makes 1.2 equal to 1.2.0. The longest pair exceeds a 64-bit integer and differs
// only in its last digit, so neither overflow nor rounding to a double may creep in. Text that is
// no dotted number gives nullopt instead of an order.
TEST(UpdateFeed, VersionsCompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"212", "211", 1},         {"211", "212", -1},
        {"212", "212", 0},         {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},       {"1.2.1", "1.2", 1},
        {"010", "9", 1},           {"99999999999999999999999", "99999999999999999999998", 1},
        {"2", "1.99", 1},          {"1.2a", "1.2", std::nullopt},
        {"", "1", std::nullopt},   {"1..2", "1", std::nullopt},
        {"-1", "1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(UpdateFeed, TakesOnlyAWellFormedOfferWithAnHttpsPage)
{
    struct Case {
        const char* name;
        const char* body;
        // Whether parsing succeeds, not whether there is an offer: the empty body is a success
        // too.
        bool ok;
    };
    const Case cases[] = {
        {"an offer",
         R"({"version":"212","shortVersion":"1.4","notes":"Fixes.","downloadPage":"https://q.example/get"})", true},
        {"no short version", R"({"version":"212","downloadPage":"https://q.example/get"})", true},
        {"nothing offered", "", true},
        {"no version", R"({"shortVersion":"1.4","downloadPage":"https://q.example/get"})", false},
        {"a version that is no number", R"({"version":"next","downloadPage":"https://q.example/get"})", false},
        {"a number where text belongs", R"({"version":212,"downloadPage":"https://q.example/get"})", false},
        {"plain http", R"({"version":"212","downloadPage":"http://q.example/get"})", false},
        {"a local file", R"({"version":"212","downloadPage":"file:///tmp/quillbox.run"})", false},
        {"script", R"j({"version":"212","downloadPage":"javascript:alert(1)"})j", false},
        {"credentials in the address", R"({"version":"212","downloadPage":"https://u:p@q.example/get"})", false},
        {"no page", R"({"version":"212"})", false},
        {"not an object", R"(["212"])", false},
        {"not JSON", "<html>", false},
    };
    for (const Case& c : cases) {
        const UpdateFeedResult result = services::parseUpdateFeed(QByteArray(c.body));
        EXPECT_EQ(result.hasValue(), c.ok) << c.name;
    }
    const auto offer = services::parseUpdateFeed(
        R"({"version":"212","notes":"Fixes.","downloadPage":"https://q.example/get"})");
    // The result has two layers: no error outside, and an offer inside. Both must hold before the
    // fields are read through (*offer)->.
    ASSERT_TRUE(offer && offer->has_value());
    EXPECT_EQ((*offer)->shortVersion, QStringLiteral("212")) << "the build stands in for a missing short version";
    EXPECT_EQ((*offer)->notes, QStringLiteral("Fixes."));
}

// Turns the callback into a return value. The callback writes to a local by reference, so the
// function has to wait before it returns; if the wait runs out, the caller gets an error instead
// of an empty result.
UpdateFeedResult look(const ServiceEndpoint& endpoint)
{
    QObject context;
    fakes::FakeClock clock;
    std::optional<UpdateFeedResult> result;
    services::updateFeed(endpoint, clock)(&context, [&](UpdateFeedResult r) { result = std::move(r); });
    EXPECT_FALSE(result.has_value()) << "never inside the call";
    testsupport::waitFor([&] { return result.has_value(); });
    return result.value_or(platform::unexpected(QStringLiteral("no answer in time")));
}

TEST(UpdateFeed, AsksTheServiceWithoutIdentifierOrCookieAndTellsFailureFromNothing)
{
    LoopbackService service;
    const auto endpoint = ServiceEndpoint::parse(service.base());
    ASSERT_TRUE(endpoint);

    service.answer("/api/updates/linux", [](httplib::Response& out) {
        out.status = 200;
        out.set_header("Set-Cookie", "visitor=1; Path=/");
        out.set_content(R"({"version":"212","shortVersion":"1.4","downloadPage":"https://q.example/get"})",
                        "application/json");
    });
    UpdateFeedResult found = look(*endpoint);
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->version, QStringLiteral("212"));
    // The first answer set a cookie, so this second request is the one that would carry it if the
    // client kept cookies.
    found = look(*endpoint);
    ASSERT_TRUE(found);

    service.answer("/api/updates/linux", 204);
    UpdateFeedResult nothing = look(*endpoint);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    // The Location header matters for 302: a client that followed it would ask for /elsewhere and
    // break the path check below.
    for (int status : {500, 404, 302}) {
        service.answer("/api/updates/linux", [status](httplib::Response& out) {
            out.status = status;
            out.set_header("Location", "/elsewhere");
        });
        EXPECT_FALSE(look(*endpoint)) << status << " is a failure, not \"no update\"";
    }
    // 102400 bytes sent with status 200, so the status is not what turns it down.
    service.answer("/api/updates/linux", 200, std::string(100 * 1024, ' '));
    EXPECT_FALSE(look(*endpoint)) << "an oversized feed";

    for (const auto& r : service.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/api/updates/linux");
        EXPECT_TRUE(r.query.empty());
        EXPECT_FALSE(r.has("Cookie"));
        EXPECT_EQ(r.header("User-Agent"), "Quillbox");
    }
    // An empty endpoint yields an empty function, which callers can test before they schedule
    // anything.
    fakes::FakeClock clock;
    EXPECT_FALSE(services::updateFeed(ServiceEndpoint(), clock)) << "no service: nothing to look at";
}

} // namespace
