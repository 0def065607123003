#include "services/CrashReportUpload.h"

#include "platform/Task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace services {

QString CrashUploadError::description() const
{
    switch (kind) {
    case Kind::noService: return QStringLiteral("No service to send crash reports to");
    case Kind::transfer: return QStringLiteral("The upload failed: ") + detail;
    case Kind::badServerResponse: return QStringLiteral("The service gave no receipt for this report") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    case Kind::unreadableReceipt: return QStringLiteral("The service's answer is not a receipt");
    }
    return {};
}

void uploadCrashReport(const CrashDetails& report, const QUrl& endpoint, QObject* context,
                       std::function<void(CrashUploadResult)> done, std::chrono::milliseconds timeout)
{
    if (endpoint.isEmpty() || !endpoint.isValid()) {
        platform::postQueued(context, [done] { done(platform::unexpected(CrashUploadError{CrashUploadError::Kind::noService, {}})); });
        return;
    }
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A redirected POST would arrive elsewhere, or as a GET without its body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    auto* manager = new QNetworkAccessManager();
    QNetworkReply* reply = manager->post(request, report.toJson());
    const QString id = report.id;
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, id, guard, done] {
        CrashUploadResult result = platform::Done{};
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        using Kind = CrashUploadError::Kind;
        if (!status.isValid()) {
            result = platform::unexpected(CrashUploadError{Kind::transfer, reply->errorString()});
        } else if (const int code = status.toInt(); code < 200 || code > 299) {
            result = platform::unexpected(CrashUploadError{Kind::badServerResponse, QStringLiteral("HTTP %1").arg(code)});
        } else if (reply->error() != QNetworkReply::NoError) {
            result = platform::unexpected(CrashUploadError{Kind::transfer, reply->errorString()});
        } else if (const auto receipt = CrashDetails::Receipt::fromJson(body); !receipt) {
            result = platform::unexpected(CrashUploadError{Kind::unreadableReceipt, {}});
        } else if (receipt->id != id) {
            result = platform::unexpected(CrashUploadError{Kind::badServerResponse, QStringLiteral("a receipt for another report")});
        }
        reply->deleteLater();
        manager->deleteLater();
        if (guard)
            done(std::move(result));
    });
}

} // namespace services
