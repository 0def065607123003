#pragma once

#include "platform/Expected.h"
#include "services/CrashReportDetails.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class CrashReporter;
class Defaults;
class FileSystem;
} // namespace platform

namespace services {

// The pending crash reports: at start the raw report of an earlier run becomes one JSON file in
// `directory`, then crash capture is enabled for this run. The dialog offers the first valid file
// and removes it once it is sent or discarded. Failures are logged, never shown. Main thread only.
class CrashReports {
public:
    // Without a reporter, start() does nothing; pending files are still offered.
    CrashReports(platform::CrashReporter* reporter, QString directory, platform::FileSystem& files);

    // "PendingCrashReports" in the program's own data folder.
    static QString defaultDirectory();
    // Where the catcher keeps its raw reports, beside it.
    static QString rawReportFolder();

    void start();
    // The first valid file by name whose id is not in `skip`.
    std::optional<CrashDetails> firstPendingReport(const QStringList& skip = {}) const;
    // The report to offer now. Without a service to send it to (`sendable` false) a report can only be
    // kept or discarded, so one offered then is remembered in `defaults` and not offered again.
    std::optional<CrashDetails> reportToOffer(platform::Defaults& defaults, bool sendable) const;
    // Only the record's id is used; an id that is not a plain file name is refused.
    platform::Expected<platform::Done, QString> removeReport(const CrashDetails& report) const;

    const QString& directory() const { return directory_; }

private:
    platform::Expected<platform::Done, QString> store(const CrashDetails& details) const;

    platform::CrashReporter* reporter_;
    QString directory_;
    platform::FileSystem& files_;
};

} // namespace services
