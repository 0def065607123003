/*
 * Sends one crash report as JSON and turns the answer into either Done or a typed error.
 * uploadCrashReport() builds the request and passes the answer to crashUploadResult(), which needs
 * no network and judges an answer by its fields alone. The report's id travels in the callback, so
 * the receipt can be matched with what was sent.
 */
#include "services/CrashReportUpload.h"

#include "platform/Task.h"

namespace services {

QString CrashUploadError::description() const
{
    switch (kind) {
    case Kind::noService: return QStringLiteral("No service to send crash reports to");
    case Kind::transfer: return QStringLiteral("The upload failed: ") + detail;
    case Kind::badServerResponse:
        return QStringLiteral("The service gave no receipt for this report")
               + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    case Kind::unreadableReceipt: return QStringLiteral("The service's answer is not a receipt");
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

CrashUploadResult crashUploadResult(const ServiceAnswer& answer, const QString& id)
{
    using Kind = CrashUploadError::Kind;
    const auto fail = [](Kind kind, QString detail = {}) -> CrashUploadResult {
        return platform::unexpected(CrashUploadError{kind, std::move(detail)});
    };
    if (answer.timedOut)
        return fail(Kind::transfer, QStringLiteral("no answer in time"));
    if (!answer.status)
        return fail(Kind::transfer, QStringLiteral("error %1").arg(int(answer.error)));
    // The status outranks a transport error: a 404 that also sets `error` reads "HTTP 404", not
    // "error N".
    if (const int code = *answer.status; code < 200 || code > 299)
        return fail(Kind::badServerResponse, QStringLiteral("HTTP %1").arg(code));
    if (answer.tooLarge)
        return fail(Kind::unreadableReceipt);
    if (answer.error != QNetworkReply::NoError)
        return fail(Kind::transfer, QStringLiteral("error %1").arg(int(answer.error)));
    const auto receipt = CrashDetails::Receipt::fromJson(answer.body);
    if (!receipt)
        return fail(Kind::unreadableReceipt);
    if (receipt->id != id)
        return fail(Kind::badServerResponse, QStringLiteral("a receipt for another report"));
    return platform::Done{};
}

void uploadCrashReport(const CrashDetails& report, const QUrl& endpoint, platform::Clock& clock, QObject* context,
                       std::function<void(CrashUploadResult)> done, ServiceLimits limits)
{
    if (endpoint.isEmpty() || !endpoint.isValid()) {
        // Even this early failure is queued, so callers see one order of events whichever way the
        // call ends.
        platform::postQueued(context, [done] {
            done(platform::unexpected(CrashUploadError{CrashUploadError::Kind::noService, {}}));
        });
        return;
    }
    ServiceCall call;
    call.url = endpoint;
    call.headers = {{"Content-Type", "application/json"}};
    call.body = report.toJson();
    call.keepBody = true;
    call.limits = limits;
    // The id is copied because `report` is a reference that may be gone when the answer comes.
    callService(call, clock, context, [id = report.id, done = std::move(done)](const ServiceAnswer& answer) {
        done(crashUploadResult(answer, id));
    });
}

} // namespace services
