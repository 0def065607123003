/*
 * Builds the keys and display texts of capture sources from plain values, without keeping state
 * between calls. Window and area keys pass their fractional numbers through formatNumber, so equal
 * values give equal text. That matters because sources are compared by id alone.
 */
#include "capture/CaptureSource.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace capture::sources {

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : (value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));
    // Fixed notation of a finite double stays below about 330 characters even for the tiniest
    // values, so the buffer suffices.
    char buf[400];
    // Fixed notation keeps ids free of exponents; to_chars gives the shortest text that reads back.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(value, 'g', 17);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // A whole number comes out without a point: 5 becomes "5.0", while 0.1 stays as it is.
    if (!out.contains(u'.'))
        out += QStringLiteral(".0");
    return out;
}

double secondsSinceReferenceDate(const QDateTime& moment)
{
    // Computed once and kept. A moment 1500 ms after it gives 1.5.
    static const qint64 referenceMs = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return static_cast<double>(moment.toMSecsSinceEpoch() - referenceMs) / 1000.0;
}

QString windowID(qint64 processID, double launchTime, quint32 windowID)
{
    // Process 42, launch time 1.5 and window 7 give "w-42-1.5-7".
    return QStringLiteral("w-%1-%2-%3").arg(processID).arg(formatNumber(launchTime)).arg(windowID);
}

QString displayID(quint32 displayID, const std::optional<QUuid>& uuid)
{
    // Without a uuid the key ends in the dash, as in "d-1-".
    QString id = QStringLiteral("d-%1-").arg(displayID);
    if (uuid)
        id += uuid->toString(QUuid::WithoutBraces).toUpper();
    return id;
}

QString areaID(quint32 displayID, const QRectF& rect)
{
    return QStringLiteral("area-%1-%2-%3-%4-%5")
        .arg(displayID)
        .arg(formatNumber(rect.x()), formatNumber(rect.y()), formatNumber(rect.width()), formatNumber(rect.height()));
}

QString fileID(const QUuid& uuid)
{
    return QStringLiteral("file-") + uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString windowTitle(const QString& title, const QString& applicationName, const QString& bundleIdentifier)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return applicationName;
    if (bundleIdentifier == QLatin1String("com.apple.Safari") && trimmed == QStringLiteral("Untitled — (null)"))
        return QStringLiteral("Untitled");
    return trimmed;
}

QString displayDetail(int position, int pixelWidth, int pixelHeight)
{
    return QStringLiteral("Display %1 \u00B7 %2 \u00D7 %3").arg(position).arg(pixelWidth).arg(pixelHeight);
}

QString applicationID(const QString& bundleIdentifier, qint64 processID)
{
    if (!bundleIdentifier.isEmpty())
        return bundleIdentifier;
    // A process number holds for one run only, so this key changes when the application restarts.
    return QStringLiteral("pid-%1").arg(processID);
}

} // namespace capture::sources
