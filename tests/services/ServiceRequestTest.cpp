// Every request to the maker's service, through the one helper: the same headers on each, and an
// answer that drips or never ends still ends each request at its limit.
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "services/CrashReportUpload.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackOutbox.h"
#include "services/FeedbackUpload.h"
#include "services/UpdateServiceFeed.h"
#include "services/UsageReporterDelivery.h"
#include "support/LoopbackService.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace services;
using namespace std::chrono_literals;
using testsupport::LoopbackService;

// One path of the program to the service: starts its request and says when it has ended and
// whether the service's answer counted.
struct Path {
    const char* name;
    std::string path;
    ServiceLimits limits;
    std::function<void(const ServiceEndpoint&, platform::Clock&, QObject*, std::function<void(bool)>)> start;
};

const CrashDetails crash{QStringLiteral("00112233445566778899aabbccddeeff"),
                         QStringLiteral("1.0"),
                         QStringLiteral("3"),
                         QStringLiteral("Debian 12"),
                         QStringLiteral("SIGSEGV"),
                         QStringLiteral("ab"),
                         {}};

std::vector<Path> paths()
{
    return {
        {"crash upload", "/api/crash-reports", crashUploadLimits,
         [](const ServiceEndpoint& e, platform::Clock& clock, QObject* context, std::function<void(bool)> done) {
             uploadCrashReport(crash, e.url(crashReportsPath), clock, context,
                               [done](const CrashUploadResult& r) { done(r.hasValue()); });
         }},
        {"usage check-in", "/api/usage", usageLimits,
         [](const ServiceEndpoint& e, platform::Clock& clock, QObject* context, std::function<void(bool)> done) {
             usageDelivery(e, clock)(UsageReport{QStringLiteral("0F8A2C4E-1B3D-4E5F-A6B7-C8D9E0F1A2B3"),
                                                 QStringLiteral("1.0"), QStringLiteral("active"), 1},
                                     context, done);
         }},
        {"feedback upload", "/api/feedback", ServiceLimits{},
         [](const ServiceEndpoint& e, platform::Clock& clock, QObject* context, std::function<void(bool)> done) {
             const FeedbackMessage message{QUuid::createUuid(), QStringLiteral("Hello"), QString(), std::nullopt, {}};
             uploadFeedback(message, e.url(QStringLiteral("/api/feedback")), clock, context,
                            [done](FeedbackOutcome o) { done(o == FeedbackOutcome::sent); });
         }},
        {"update feed", "/api/updates/linux", updateFeedLimits,
         [](const ServiceEndpoint& e, platform::Clock& clock, QObject* context, std::function<void(bool)> done) {
             updateFeed(e, clock)(context, [done](const UpdateFeedResult& r) { done(r.hasValue()); });
         }},
    };
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

TEST(ServiceRequest, EveryPathCarriesTheSameHeadersAndNoOtherOfItsOwnChoosing)
{
    LoopbackService service;
    service.answer("/api/crash-reports", 200, R"({"id":"00112233445566778899aabbccddeeff"})");
    service.answer("/api/usage", 204);
    service.answer("/api/feedback", 204);
    service.answer("/api/updates/linux", 204);
    const auto endpoint = ServiceEndpoint::parse(service.base());
    ASSERT_TRUE(endpoint);
    fakes::FakeClock clock;
    for (const Path& p : paths()) {
        QObject context;
        std::optional<bool> ok;
        p.start(*endpoint, clock, &context, [&](bool r) { ok = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 20000)) << p.name;
        EXPECT_TRUE(*ok) << p.name;
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("User-Agent"), "Quillbox") << r.path;
        EXPECT_EQ(r.header("Accept-Language"), "*") << r.path;
        EXPECT_FALSE(r.has("Cookie")) << r.path;
        EXPECT_FALSE(r.has("Authorization")) << r.path;
    }
}

TEST(ServiceRequest, AnAnswerThatDripsOrNeverEndsEndsEveryRequestAtItsLimit)
{
    enum class Answer { drip, flood };
    struct Case {
        const char* name;
        Answer answer;
    };
    // A drip keeps the idle limit from running out: only the whole request's limit ends it. A
    // flood of up to 1 GB is streamed, never held: the cap on the body ends it at once.
    const Case cases[] = {{"a byte every 5 ms", Answer::drip}, {"1 GB at full speed", Answer::flood}};
    for (const Case& c : cases) {
        for (const Path& p : paths()) {
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            std::atomic<qint64> sent = 0;
            LoopbackService service;
            service.answer(p.path, [&sent, answer = c.answer](httplib::Response& out) {
                out.status = 200;
                // A type the server does not compress, so that each byte goes out as it is written.
                out.set_chunked_content_provider("application/octet-stream",
                                                 [&sent, answer](size_t, httplib::DataSink& sink) {
                                                     static const std::string block(64 * 1024, ' ');
                                                     if (answer == Answer::drip) {
                                                         std::this_thread::sleep_for(5ms);
                                                         ++sent;
                                                         return sink.write(" ", 1);
                                                     }
                                                     if (sent >= (qint64(1) << 30))
                                                         return false;
                                                     sent += qint64(block.size());
                                                     return sink.write(block.data(), block.size());
                                                 });
            });
            const auto endpoint = ServiceEndpoint::parse(service.base());
            ASSERT_TRUE(endpoint);
            fakes::FakeClock clock;
            QObject context;
            std::optional<bool> ok;
            const qint64 before = residentBytes();
            p.start(*endpoint, clock, &context, [&](bool r) { ok = r; });
            if (c.answer == Answer::drip) {
                // Bytes arrive between steps shorter than the idle limit, until the whole one is spent.
                const auto step = p.limits.idle / 2;
                platform::Clock::Duration spent{0};
                while (spent < p.limits.whole) {
                    const qint64 mark = sent;
                    ASSERT_TRUE(QTest::qWaitFor([&] { return sent >= mark + 4; }, 10000));
                    EXPECT_FALSE(ok.has_value()) << "ended after " << spent.count() << " ns, before its limit";
                    clock.advance(step);
                    spent += step;
                }
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 20000));
            EXPECT_FALSE(*ok) << "an answer cut off at a limit counts for nothing";
            EXPECT_LT(sent, qint64(64) << 20) << "the reading stopped long before the end";
            EXPECT_LT(residentBytes() - before, qint64(100) << 20);
        }
    }
}

// Every answer may hold 64 KiB: one byte more counts for nothing, whether the answer says its length
// first or comes in chunks.
TEST(ServiceRequest, AnAnswerOf64KiBCountsAndOneByteMoreCountsForNothing)
{
    const std::string receipt = R"({"id":"00112233445566778899aabbccddeeff"})";
    for (const Path& p : paths()) {
        // The feedback upload counts a 204 alone, which has no body.
        if (p.path == "/api/feedback")
            continue;
        for (const bool chunked : {false, true}) {
            for (const size_t size : {size_t(64 * 1024), size_t(64 * 1024 + 1)}) {
                SCOPED_TRACE(std::string(p.name) + (chunked ? ", chunked, " : ", with its length, ")
                             + std::to_string(size) + " bytes");
                // The crash upload needs its receipt; the other paths take an answer of spaces.
                const std::string ending = p.path == "/api/crash-reports" ? receipt : std::string();
                const std::string body = std::string(size - ending.size(), ' ') + ending;
                LoopbackService service;
                service.answer(p.path, [&body, chunked](httplib::Response& out) {
                    out.status = 200;
                    if (!chunked)
                        return out.set_content(body, "application/octet-stream");
                    out.set_chunked_content_provider(
                        "application/octet-stream", [&body](size_t offset, httplib::DataSink& sink) {
                            if (offset >= body.size()) {
                                sink.done();
                                return true;
                            }
                            return sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
                        });
                });
                const auto endpoint = ServiceEndpoint::parse(service.base());
                ASSERT_TRUE(endpoint);
                fakes::FakeClock clock;
                QObject context;
                std::optional<bool> ok;
                p.start(*endpoint, clock, &context, [&](bool r) { ok = r; });
                ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 20000));
                EXPECT_EQ(*ok, size == 64 * 1024);
            }
        }
    }
}

// An https service on this machine whose certificate nobody signed, until the test trusts it: then
// it records each whole request it gets and answers 204.
class SelfSignedService {
public:
    SelfSignedService()
    {
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        openssl.waitForFinished(30000);
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(certFile.readAll());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto bytes = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, bytes] {
                    *bytes += socket->readAll();
                    const qsizetype end = bytes->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray& line : bytes->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (bytes->size() < end + 4 + length)
                        return;
                    requests.push_back(*bytes);
                    socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
    }
    ~SelfSignedService() { QSslConfiguration::setDefaultConfiguration(before); }

    bool ready() const { return server.isListening(); }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()); }
    // As if the user had added the certificate to the system's store.
    void trust() const
    {
        QSslConfiguration config = before;
        config.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }

    QTemporaryDir dir;
    QSslServer server;
    QSslCertificate certificate;
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    std::vector<QByteArray> requests;
};

TEST(ServiceRequest, AMessageNoServiceSawStaysInTheOutbox)
{
    SelfSignedService selfSigned;
    ASSERT_TRUE(selfSigned.ready());
    struct Case {
        const char* name;
        ServiceEndpoint endpoint;
        FeedbackOutcome outcome;
    };
    const Case cases[] = {
        {"no service configured", ServiceEndpoint(), FeedbackOutcome::noService},
        {"a self-signed certificate", *ServiceEndpoint::parse(selfSigned.base()), FeedbackOutcome::insecure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        fakes::FakeClock clock;
        QObject context;
        FeedbackOutbox outbox(home.filePath(QStringLiteral("Feedback Outbox")), 600s,
                              deliverFeedback(c.endpoint, clock, &context), clock);
        const FeedbackMessage message{QUuid::createUuid(), QStringLiteral("Hello"), QString(), std::nullopt, {}};
        std::optional<FeedbackOutcome> outcome;
        outbox.submit(message, [&](auto result) { outcome = result.value(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        EXPECT_EQ(outcome, c.outcome);
        ASSERT_EQ(outbox.pending().size(), 1u) << "still queued";
        EXPECT_EQ(outbox.pending().front(), message);
    }
}

TEST(ServiceRequest, AMessageEditedAfterACertificateFailureGoesOnceInItsLatestVersion)
{
    SelfSignedService selfSigned;
    ASSERT_TRUE(selfSigned.ready());
    QTemporaryDir home;
    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    QObject context;
    FeedbackOutbox outbox(home.filePath(QStringLiteral("Feedback Outbox")), 600s,
                          deliverFeedback(*ServiceEndpoint::parse(selfSigned.base()), clock, &context), clock);
    FeedbackDraft draft({}, QString(), std::nullopt, std::nullopt, {outbox, defaults, clock, {}});
    using Kind = FeedbackDelivery::Phase::Kind;
    const auto sendAndWait = [&] {
        draft.send();
        return QTest::qWaitFor([&] { return draft.delivery().phase().kind != Kind::sending; }, 20000);
    };
    // The first text and two edits, each sent with "Try Again" against the untrusted certificate.
    for (const char* text : {"first version", "second version", "third version"}) {
        SCOPED_TRACE(text);
        draft.setText(QString::fromLatin1(text));
        ASSERT_TRUE(sendAndWait());
        ASSERT_EQ(draft.delivery().phase(), FeedbackDelivery::Phase::failedWith(FeedbackOutcome::insecure));
        const std::vector<FeedbackMessage> queued = outbox.pending();
        ASSERT_EQ(queued.size(), 1u) << "the edit replaces the earlier version";
        EXPECT_EQ(queued.front().text, QString::fromLatin1(text));
    }
    EXPECT_TRUE(selfSigned.requests.empty());

    // Trusted now: the outbox's next pass delivers what it keeps.
    selfSigned.trust();
    bool passed = false;
    outbox.flush([&] { passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passed; }, 20000));
    ASSERT_EQ(selfSigned.requests.size(), 1u);
    EXPECT_TRUE(selfSigned.requests.front().contains("third version"));
    EXPECT_TRUE(outbox.pending().empty());
}

} // namespace
