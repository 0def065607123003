/*
 * Keeps each pending crash report as one JSON file and fills that folder at start from the raw
 * report of an earlier run. start() sets the raw report aside, parses it, stores the record and
 * then enables capture; later reportToOffer() picks a record and removeReport() deletes it. The
 * name, the id plus ".json", ties the steps together: store() writes it, firstPendingReport()
 * checks it and removeReport() builds it again.
 */
#include "services/CrashReports.h"

#include "platform/CrashReporter.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/StoredKeys.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace services {

namespace {

constexpr qint64 maxRecordBytes = CrashDetails::maxRecordBytes;

QString supportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/com.quillbox.mac");
}

// The id becomes part of a path, so a slash would lead to another folder: "a/b" would name a file
// inside "a".
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

CrashReports::CrashReports(platform::CrashReporter* reporter, QString directory, platform::FileSystem& files)
    : reporter_(reporter), directory_(std::move(directory)), files_(files)
{
}

QString CrashReports::defaultDirectory()
{
    return supportFolder() + QStringLiteral("/PendingCrashReports");
}

QString CrashReports::rawReportFolder()
{
    return supportFolder() + QStringLiteral("/CrashReporter");
}

void CrashReports::start()
{
    if (!reporter_)
        return;
    // A report set aside by an earlier start that never finished took that start down: drop it.
    reporter_->dropSetAside();
    if (reporter_->hasPendingReport()) {
        // Set aside before it is read, so that a report that breaks the reader is read only once.
        const auto raw = reporter_->setAsidePendingReport();
        if (!raw) {
            qCCritical(lcCrashReports) << "Could not prepare a pending crash report.";
        } else if (const auto details = CrashDetails::parse(raw.value()); !details) {
            // Not restored, unlike after a failed store: the raw report stays set aside and the
            // next start drops it, so an unusable report is tried once.
            qCCritical(lcCrashReports) << "Could not prepare a pending crash report.";
        } else if (!store(details.value())) {
            qCCritical(lcCrashReports) << "Could not prepare a pending crash report.";
            // The report is fine; the folder was not. The next start tries again.
            reporter_->restoreSetAside();
        } else {
            reporter_->dropSetAside();
        }
    }
    // Enabled last, after the earlier run's report has been dealt with, and also when converting
    // that report failed.
    if (!reporter_->enable())
        qCCritical(lcCrashReports) << "Could not start the crash reporter.";
}

platform::Expected<platform::Done, QString> CrashReports::store(const CrashDetails& details) const
{
    using platform::unexpected;
    if (const auto made = files_.makePath(directory_); !made)
        return unexpected(made.error().description());
    // The owner's execute bit is needed too: without it the files in the folder cannot be opened.
    QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same raw report converted again replaces its earlier file.
    const QString path = QDir(directory_).filePath(details.id + QStringLiteral(".json"));
    if (const auto written = platform::replaceFile(path, details.toJson(), platform::FileAccess::ownerOnly); !written)
        return unexpected(written.error().description());
    return platform::Done{};
}

std::optional<CrashDetails> CrashReports::firstPendingReport(const QStringList& skip) const
{
    QStringList names = QDir(directory_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    // Sorted here by plain character codes, so the order depends neither on the file system nor on
    // the locale: "B.json" comes before "a.json".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    for (const QString& name : names) {
        // Five characters is ".json" alone, a name with an empty id.
        if (!name.endsWith(QStringLiteral(".json")) || name.size() == 5)
            continue;
        const auto bytes = platform::readRegularFile(QDir(directory_).filePath(name), maxRecordBytes,
                                                     platform::Links::refuse);
        if (!bytes)
            continue;
        const auto details = CrashDetails::fromJson(*bytes);
        // The id inside must match the file's name, because removeReport() finds the file by id. A
        // copy named "a-copy.json" that holds the id "a" is passed over; removing it would delete
        // "a.json" instead.
        if (!details || details->id + QStringLiteral(".json") != name || skip.contains(details->id))
            continue;
        return details;
    }
    return std::nullopt;
}

// Not a plain query: when `sendable` is false, each call remembers the report it returns, so the
// next call moves on to another one. When it is true the remembered ids are ignored, and a report
// kept earlier is offered again.
std::optional<CrashDetails> CrashReports::reportToOffer(platform::Defaults& defaults, bool sendable) const
{
    QStringList kept;
    for (const QJsonValue& id : defaults.value(platform::stored::crashReportsKept))
        kept.append(id.toString());
    std::optional<CrashDetails> report = firstPendingReport(sendable ? QStringList() : kept);
    if (report && !sendable) {
        // New ids go to the end and the oldest leave from the front: the 65th pushes out the
        // first.
        kept.append(report->id);
        // Enough to remember every report a run of crashes leaves.
        while (kept.size() > 64)
            kept.removeFirst();
        defaults.setValue(platform::stored::crashReportsKept, QJsonArray::fromStringList(kept));
    }
    return report;
}

platform::Expected<platform::Done, QString> CrashReports::removeReport(const CrashDetails& report) const
{
    if (!isPlainName(report.id))
        return platform::unexpected(QStringLiteral("not a report's name: ") + report.id);
    QFile file(QDir(directory_).filePath(report.id + QStringLiteral(".json")));
    // A file that is already gone counts as a failure too.
    if (!file.remove())
        return platform::unexpected(file.errorString());
    return platform::Done{};
}

} // namespace services
