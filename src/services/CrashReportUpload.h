#pragma once

#include "platform/Expected.h"
#include "services/CrashReportDetails.h"
#include "services/ServiceRequest.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

namespace services {

struct CrashUploadError {
    enum class Kind {
        noService,         // the build names no service
        transfer,          // no network, time-out, refused connection
        badServerResponse, // a status outside 2xx (redirects included), or a receipt for another report
        unreadableReceipt, // the answer is not a receipt
    };
    Kind kind = Kind::transfer;
    QString detail;

    QString description() const;
};

using CrashUploadResult = platform::Expected<platform::Done, CrashUploadError>;

// The path on the maker's service that takes crash reports.
inline const QString crashReportsPath = QStringLiteral("/api/crash-reports");

// 20 s without a byte, a minute in all; a receipt is a line of JSON.
inline constexpr ServiceLimits crashUploadLimits{std::chrono::seconds(20), std::chrono::seconds(60), 64 * 1024};

// How an answer to the upload of the report `id` reads: a 2xx whose receipt names the same report.
CrashUploadResult crashUploadResult(const ServiceAnswer& answer, const QString& id);

// Posts the report's JSON to `endpoint` through the one request helper and succeeds only on a 2xx
// answer whose receipt names the same report. `done` runs later on context's thread, never inside
// this call, and only while context exists.
void uploadCrashReport(const CrashDetails& report, const QUrl& endpoint, platform::Clock& clock, QObject* context,
                       std::function<void(CrashUploadResult)> done, ServiceLimits limits = crashUploadLimits);

} // namespace services
