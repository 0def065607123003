#include "services/UsageReporterDelivery.h"
#include "services/ServiceRequest.h"

#include "platform/Task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace services {

namespace {

constexpr int timeoutMs = 15'000;

QNetworkRequest quietRequest(const QuietRequest& spec)
{
    QNetworkRequest request = serviceRequest(spec.url);
    request.setTransferTimeout(timeoutMs);
    if (!spec.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, spec.contentType);
    return request;
}

} // namespace

void sendQuietly(const QuietRequest& spec, QObject* context, std::function<void(std::optional<QuietAnswer>)> done)
{
    const QPointer<QObject> guard(context);
    if (!spec.url.isValid() || spec.url.isEmpty()) {
        platform::postQueued(context, [done] { done(std::nullopt); });
        return;
    }
    // A manager per request: no connection, cookie or credential outlives the exchange.
    auto* manager = new QNetworkAccessManager;
    manager->setCookieJar(nullptr);
    manager->setCache(nullptr);
    QNetworkReply* reply = manager->sendCustomRequest(quietRequest(spec), spec.method, spec.body);
    auto body = std::make_shared<QByteArray>();
    auto tooLong = std::make_shared<bool>(false);
    const qint64 maxBody = spec.maxBody;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLong, maxBody] {
        const QByteArray chunk = reply->readAll();
        if (*tooLong || maxBody <= 0)
            return;
        if (body->size() + chunk.size() > maxBody) {
            *tooLong = true;
            reply->abort();
            return;
        }
        body->append(chunk);
    });
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, body, tooLong, maxBody, guard, done] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        std::optional<QuietAnswer> answer;
        if (!*tooLong && status.isValid()) {
            if (maxBody > 0)
                body->append(reply->readAll().left(maxBody - body->size()));
            answer = QuietAnswer{status.toInt(), *body};
        }
        reply->deleteLater();
        manager->deleteLater();
        if (guard)
            done(std::move(answer));
    });
}

UsageReporter::Deliver usageDelivery(ServiceEndpoint endpoint)
{
    return [endpoint](const UsageReport& report, QObject* context, std::function<void(bool)> done) {
        QuietRequest request;
        request.method = "POST";
        request.url = endpoint.url(QStringLiteral("/api/usage"));
        request.contentType = "application/json";
        request.body = report.toJson();
        sendQuietly(request, context, [done](const std::optional<QuietAnswer>& answer) {
            done(answer && answer->accepted());
        });
    };
}

} // namespace services
