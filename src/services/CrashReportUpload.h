#pragma once

#include "platform/Expected.h"
#include "services/CrashReportDetails.h"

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

// Posts the report's JSON to `endpoint` and succeeds only on a 2xx answer whose receipt names the
// same report. One network manager of its own (no cookies kept, no cache, redirects refused), ended
// with the upload. `done` runs later on context's thread, never inside this call, and only while
// context exists.
void uploadCrashReport(const CrashDetails& report, const QUrl& endpoint, QObject* context,
                       std::function<void(CrashUploadResult)> done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace services
