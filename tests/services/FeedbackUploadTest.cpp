/*
 * Checks how a feedback message becomes a multipart body, how the answer to it becomes an outcome,
 * and how one upload behaves on a real socket. The body and mapping tests call plain functions
 * with fixed input; the upload tests send a sample message to a loopback service that answers,
 * records, drops or stays silent. Bytes move in real time while the limits run on a fake clock, so
 * a limit test waits for bytes to arrive before it advances the clock. An outcome comes through a
 * callback after the call has returned, so the tests hold it in an optional and run the event
 * loop.
 */
#include "services/FeedbackUpload.h"

#include "fakes/FakeClock.h"
#include "support/LoopbackService.h"
#include "support/RawService.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

namespace {

using namespace services;
using namespace std::chrono_literals;

// Fixed, so that the Idempotency-Key can be compared as text. The header is expected without
// braces and in upper case, which is the form kIdText has.
const QUuid kUploadId = QUuid::fromString(QStringLiteral("{5c2a1f4e-8b7d-4e2a-9f10-3a6b7c8d9e0f}"));
const char* const kIdText = "5C2A1F4E-8B7D-4E2A-9F10-3A6B7C8D9E0F";

// The values sit at the edges of the encoding: outer spaces, a line break and a non-ASCII letter
// in the text have to survive, while the first file's name and type hold characters that cannot
// stand in a header line.
FeedbackMessage sampleMessage()
{
    // The explicit length 5 keeps the NUL, at which a length taken from the literal would stop.
    // The first file's content is therefore CR, LF, two dashes and NUL, which begins just like a
    // delimiter line and must still arrive unchanged.
    return {kUploadId,
            QStringLiteral("  Hello\r\nthere é  "),
            QStringLiteral("me@example.com"),
            FeedbackDetails{QStringLiteral("2.1"), QStringLiteral("210"), QStringLiteral("6.1"),
                            QStringLiteral("ready"), QStringLiteral("PNG"), QStringLiteral("Ctrl + Alt + W")},
            {{QStringLiteral("a/b\"c\nd\\e\u200Bf.png"), QStringLiteral("image/png\r\nX-Evil: 1"),
              QByteArray("\r\n--\0x", 5)},
             {QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QByteArray("notes")}}};
}

// Spells out one plain form field without using the code under test. The empty line ends the
// part's headers, and the last CRLF closes the value so that the next delimiter starts on its own
// line.
QByteArray textPart(const QByteArray& boundary, const char* name, const QByteArray& value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The shared loopback service, set up as the feedback endpoint: it answers "/api/feedback" with the
// status the test sets (204 at first) and "/elsewhere" with 204, so a followed redirect would show.
class FeedbackService : public testsupport::LoopbackService {
public:
    FeedbackService()
    {
        // This is the overload below, which hides the base's functions of the same name; the call
        // for the other path therefore has to name the base class.
        answer(204);
        LoopbackService::answer("/elsewhere", 204);
    }
    QUrl endpoint() const { return QUrl(base() + QStringLiteral("/api/feedback")); }
    void answer(int status, httplib::Headers headers = {})
    {
        // The handler runs later, when a request comes in, so it holds copies of the status and
        // headers. Setting a new answer between two attempts changes what the second one gets.
        LoopbackService::answer("/api/feedback", [status, headers](httplib::Response& res) {
            res.status = status;
            for (const auto& [name, value] : headers)
                res.set_header(name, value);
            // The outcomes expected in the tests follow from the status, whatever this text says.
            res.set_content("ignored", "text/plain");
        });
    }
};

using testsupport::RawService;

class FeedbackUploadTest : public testing::Test {
protected:
    // One attempt over the real network stack; the wait is for the answer, and a silent service
    // is the fake clock's business.
    std::optional<FeedbackOutcome> attempt(const QUrl& url, const FeedbackMessage& m = sampleMessage(),
                                           ServiceLimits limits = {})
    {
        std::optional<FeedbackOutcome> outcome;
        uploadFeedback(
            m, url, clock, &context, [&](FeedbackOutcome o) { outcome = o; }, limits);
        // The callback must not run before uploadFeedback returns, or a caller could be re-entered
        // while it is still setting up.
        EXPECT_FALSE(outcome) << "the answer comes later, never inside the call";
        // Runs the event loop until the callback has stored its outcome. The 20000 ms are real
        // time; when they run out the check fails and the optional goes back empty, so the
        // caller's comparison fails too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome;
    }

    // Stands still until a test advances it, so no limit can expire inside attempt(). Members are
    // destroyed in reverse order, so the clock outlives the context declared after it.
    fakes::FakeClock clock;
    QObject context;
};

TEST(FeedbackBody, IsBuiltPartByPartInItsOrder)
{
    // With no reply address and no details, neither gets a part, but the message part is written
    // even when its text is empty. The file part follows it, and the closing delimiter ends in two
    // more dashes.
    FeedbackMessage bare{
        kUploadId, QString(), QString(), std::nullopt, {{QStringLiteral("x.png"), QStringLiteral("image/png"), "PX"}}};
    EXPECT_EQ(feedbackMultipartBody(bare, "B"),
              textPart("B", "message", "")
                  + "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n"
                    "Content-Type: image/png\r\n\r\nPX\r\n--B--\r\n");

    // Details that are present but empty still give their five parts, each with an empty value.
    // The shortcut is the exception: left unset, it has no part at all.
    FeedbackMessage emptyDetails{kUploadId, QStringLiteral("hi"), QString(), FeedbackDetails{}, {}};
    EXPECT_EQ(feedbackMultipartBody(emptyDetails, "B"),
              textPart("B", "message", "hi") + textPart("B", "version", "") + textPart("B", "build", "")
                  + textPart("B", "os", "") + textPart("B", "status", "") + textPart("B", "format", "") + "--B--\r\n");

    const QByteArray boundary = newFeedbackBoundary();
    EXPECT_TRUE(boundary.startsWith("Quillbox-")) << boundary.constData();
    // The fixed prefix is nine characters long, so mid(9) is the UUID text after it. It has to
    // parse as a UUID, be in upper case and differ from call to call.
    EXPECT_TRUE(parseUuidText(QString::fromLatin1(boundary.mid(9))).has_value());
    EXPECT_EQ(boundary.mid(9), boundary.mid(9).toUpper());
    EXPECT_NE(newFeedbackBoundary(), boundary);
}

TEST(FeedbackBody, MapsEveryAnswerToAnOutcome)
{
    using O = FeedbackOutcome;
    // The rows lie on both sides of each change of outcome: 499 is refused but 500 pending, 599
    // pending but 600 unavailable. 408 and 429 are exceptions within the 4xx range. A status wins
    // over a network error, as the 503 with a closed connection shows. Without a status the error
    // decides, and for a cancelled request the third value tells pending from unavailable.
    const std::pair<ServiceAnswer, O> cases[] = {
        {{204}, O::sent},
        {{200}, O::unavailable},
        {{201}, O::unavailable},
        {{202}, O::pending},
        {{101}, O::unavailable},
        {{301}, O::unavailable},
        {{400}, O::refused},
        {{404}, O::refused},
        {{408}, O::pending},
        {{429}, O::busy},
        {{499}, O::refused},
        {{500}, O::pending},
        {{599}, O::pending},
        {{600}, O::unavailable},
        {{503, QNetworkReply::RemoteHostClosedError, true}, O::pending},
        {{std::nullopt, QNetworkReply::OperationCanceledError, true}, O::pending},
        {{std::nullopt, QNetworkReply::OperationCanceledError, false}, O::unavailable},
        {{std::nullopt, QNetworkReply::RemoteHostClosedError}, O::pending},
        {{std::nullopt, QNetworkReply::HostNotFoundError}, O::offline},
        {{std::nullopt, QNetworkReply::ConnectionRefusedError}, O::offline},
        {{std::nullopt, QNetworkReply::SslHandshakeFailedError}, O::insecure},
        {{std::nullopt, QNetworkReply::NoError}, O::unavailable},
    };
    // A missing status is printed as -1, which keeps the rows without one apart in a failure
    // message.
    for (const auto& [answer, outcome] : cases)
        EXPECT_EQ(feedbackOutcome(answer), outcome) << answer.status.value_or(-1) << " " << answer.error;
}

TEST_F(FeedbackUploadTest, SendsTheMessageByteForByteWithItsHeaders)
{
    RawService service(RawService::Mode::record);
    EXPECT_EQ(attempt(service.endpoint()), FeedbackOutcome::sent);
    EXPECT_TRUE(service.head().startsWith("POST /api/feedback HTTP/1.1\r\n")) << service.head().constData();
    const QByteArray contentType = service.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(contentType.startsWith(QByteArray(prefix + "Quillbox-"))) << contentType.constData();
    const QByteArray b = contentType.mid(prefix.size());
    // Nine characters of prefix and 36 of UUID text make 45.
    EXPECT_EQ(b.size(), 45);

    // The expected body is written out with the boundary read from the request, since that changes
    // with each attempt. In the first file's name the slash, quote, line feed, backslash and
    // zero-width space each become an underscore. Its type loses CR and LF, so the rest stays on
    // the same header line.
    const QByteArray expected = textPart(b, "message", QStringLiteral("  Hello\r\nthere é  ").toUtf8())
                                + textPart(b, "replyTo", "me@example.com") + textPart(b, "version", "2.1")
                                + textPart(b, "build", "210") + textPart(b, "os", "6.1")
                                + textPart(b, "status", "ready") + textPart(b, "format", "PNG")
                                + textPart(b, "shortcut", "Ctrl + Alt + W") + "--" + b
                                + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a_b_c_d_e_f.png\"\r\n"
                                + "Content-Type: image/pngX-Evil: 1\r\n\r\n" + QByteArray("\r\n--\0x", 5) + "\r\n"
                                + "--" + b
                                + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
                                + "Content-Type: text/plain\r\n\r\nnotes\r\n" + "--" + b + "--\r\n";
    EXPECT_EQ(service.body(), expected);
    EXPECT_EQ(service.header("Idempotency-Key"), kIdText);
    EXPECT_EQ(service.header("User-Agent"), "Quillbox");
    EXPECT_EQ(service.header("Accept-Language"), "*");
    EXPECT_EQ(service.header("Cookie"), "(none)");
    // The text after the line break in the file's type must not turn up as a request header of its
    // own.
    EXPECT_EQ(service.header("X-Evil"), "(none)");
}

TEST_F(FeedbackUploadTest, EveryStatusOfTheServiceGivesItsOutcomeAndARedirectIsNotFollowed)
{
    FeedbackService service;
    const std::pair<int, FeedbackOutcome> cases[] = {
        {204, FeedbackOutcome::sent},        {200, FeedbackOutcome::unavailable}, {202, FeedbackOutcome::pending},
        {301, FeedbackOutcome::unavailable}, {302, FeedbackOutcome::unavailable}, {404, FeedbackOutcome::refused},
        {408, FeedbackOutcome::pending},     {429, FeedbackOutcome::busy},        {503, FeedbackOutcome::pending},
        {600, FeedbackOutcome::unavailable},
    };
    for (const auto& [status, outcome] : cases) {
        // Every answer carries a Location, also those that are no redirect. Were the 301 followed,
        // the 204 waiting there would make the outcome sent instead of unavailable.
        service.answer(status, {{"Location", "/elsewhere"}});
        EXPECT_EQ(attempt(service.endpoint()), outcome) << status;
    }
    // The outcome alone would not show an extra request, so the recorded paths are checked as
    // well.
    for (const auto& request : service.requests())
        EXPECT_EQ(request.path, "/api/feedback");
}

TEST_F(FeedbackUploadTest, TwoAttemptsShareTheKeyButNeitherTheBoundaryNorACookie)
{
    FeedbackService service;
    // Path=/ covers the endpoint, so a network stack that kept cookies would send this one back
    // with the second attempt.
    service.answer(503, {{"Set-Cookie", "session=abc; Path=/"}});
    EXPECT_EQ(attempt(service.endpoint()), FeedbackOutcome::pending);
    service.answer(204);
    EXPECT_EQ(attempt(service.endpoint()), FeedbackOutcome::sent);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The key comes from the message id, which both attempts share, so a service can recognise the
    // repeat. The boundary inside Content-Type is made anew for each attempt.
    EXPECT_EQ(requests[0].headers.find("Idempotency-Key")->second, requests[1].headers.find("Idempotency-Key")->second);
    EXPECT_NE(requests[0].headers.find("Content-Type")->second, requests[1].headers.find("Content-Type")->second);
    EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
}

TEST_F(FeedbackUploadTest, NoServiceListeningIsOffline)
{
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    // The port has to be read while the server listens, because a closed one reports 0. Closing it
    // then leaves a port number on which the connection is refused.
    const quint16 port = gone.serverPort();
    gone.close();
    EXPECT_EQ(attempt(QUrl(QStringLiteral("http://127.0.0.1:%1/api/feedback").arg(port))), FeedbackOutcome::offline);
}

// Adds 8,000,000 bytes to the sample, so that the body is still on its way when the service drops
// the connection.
FeedbackMessage large()
{
    FeedbackMessage m = sampleMessage();
    m.files.push_back(
        {QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), QByteArray(8'000'000, 'x')});
    return m;
}

TEST_F(FeedbackUploadTest, AConnectionDroppedDuringTheBodyLeavesTheMessagePending)
{
    RawService service(RawService::Mode::drop);
    EXPECT_EQ(attempt(service.endpoint(), large()), FeedbackOutcome::pending);
    // Shows that the request had begun to arrive. That is the difference from a refused
    // connection, which ends as offline because nothing was delivered.
    EXPECT_GT(service.received, 0);
}

TEST_F(FeedbackUploadTest, ASilentServiceLeavesTheMessagePendingAtEitherLimit)
{
    struct Case {
        ServiceLimits limits;
        std::chrono::seconds before;
        std::chrono::seconds at;
    };
    // In each row the two steps add up to the shorter limit: 29 + 1 = 30 s of idling, then 59 + 1
    // = 60 s in all. The other limit is 300 s and stays out of reach, so each row tests one limit
    // by itself.
    const Case cases[] = {
        {{30s, 300s}, 29s, 1s}, // nothing moves for the idle limit
        {{300s, 60s}, 59s, 1s}, // the whole limit, with an idle limit that is never reached
    };
    for (const Case& c : cases) {
        RawService service(RawService::Mode::silent);
        std::optional<FeedbackOutcome> outcome;
        uploadFeedback(
            sampleMessage(), service.endpoint(), clock, &context, [&](FeedbackOutcome o) { outcome = o; }, c.limits);
        // The fake time may move only once the request is under way. Until then it has stood
        // still, so the start and the last byte sent share one reading of the clock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.received > 0; }, 20000));
        clock.advance(c.before);
        // Lets anything already due run before the check; otherwise an outcome that came too early
        // could still be waiting in the queue.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome);
        clock.advance(c.at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        EXPECT_EQ(outcome, FeedbackOutcome::pending);
    }
}

TEST_F(FeedbackUploadTest, TheIdleLimitCountsFromTheLastByteThatCame)
{
    RawService service(RawService::Mode::silent);
    std::optional<FeedbackOutcome> outcome;
    uploadFeedback(sampleMessage(), service.endpoint(), clock, &context, [&](FeedbackOutcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.received > 0; }, 20000));
    clock.advance(20s);
    // The head promises 100 bytes and only two follow, so the reply stays open although its status
    // is known.
    service.trickle("HTTP/1.1 202 Accepted\r\nContent-Length: 100\r\n\r\nab");
    // Real bytes on a real socket (not a timer): give them a moment to reach the reply, which
    // reads them on Qt's network thread, before the fake time moves on.
    QTest::qWait(200);
    // This is 49 s after the start but 29 s after the last bytes. The next step makes it 50 s of
    // silence, and the upload ends as pending.
    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome) << "30 s after the start, but only 9 s after the last byte";
    clock.advance(21s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    EXPECT_EQ(outcome, FeedbackOutcome::pending);
}

TEST_F(FeedbackUploadTest, WithoutAServiceEveryAttemptSaysSoAndNothingIsSent)
{
    const auto deliver = deliverFeedback(ServiceEndpoint(), clock, &context);
    std::optional<FeedbackOutcome> outcome;
    deliver(sampleMessage(), [&](FeedbackOutcome o) { outcome = o; });
    // Even with no service to ask, the outcome is posted and not given inside the call, so callers
    // meet the same order of events as with a real upload.
    EXPECT_FALSE(outcome);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(outcome, FeedbackOutcome::noService);

    FeedbackService service;
    // The path is taken off first, because deliverFeedback gets the base address and adds the path
    // itself; the last check sees it on the recorded request.
    const auto base = ServiceEndpoint::parse(service.endpoint().adjusted(QUrl::RemovePath).toString());
    ASSERT_TRUE(base);
    std::optional<FeedbackOutcome> delivered;
    deliverFeedback(*base, clock, &context)(sampleMessage(), [&](FeedbackOutcome o) { delivered = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 20000));
    EXPECT_EQ(delivered, FeedbackOutcome::sent);
    EXPECT_EQ(service.requests().at(0).path, "/api/feedback");
}

} // namespace
