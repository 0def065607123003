#pragma once

#include "capture/CaptureTarget.h"

#include <QDateTime>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <limits>
#include <optional>

namespace capture {

// One capturable thing as the window list shows it. Sources are compared by `id` only.
struct CaptureSource {
    enum class Kind { window, display, area, file };

    static constexpr std::int64_t unrankedStacking = std::numeric_limits<std::int64_t>::max();

    QString id;
    QString title;
    QString detail;
    Kind kind = Kind::window;
    std::optional<QIcon> appIcon;
    bool isCurrent = false;
    std::optional<QString> hint;
    QString applicationID;
    std::int64_t stackingRank = unrankedStacking;
    bool systemSelected = false;
    std::optional<CaptureTarget> target; // none: cannot be captured (again)

    bool operator==(const CaptureSource& other) const { return id == other.id; }
};

// Keys and texts of sources.
namespace sources {

// Shortest decimal form that reads back as the same double, always with a digit after the point.
QString formatNumber(double value);

// Seconds since 1 January 2001 00:00:00 UTC, the epoch that window keys use.
double secondsSinceReferenceDate(const QDateTime& moment);

QString windowID(qint64 processID, double launchTime, quint32 windowID);
QString displayID(quint32 displayID, const std::optional<QUuid>& uuid);
QString areaID(quint32 displayID, const QRectF& rect);
QString fileID(const QUuid& uuid);

QString windowTitle(const QString& title, const QString& applicationName, const QString& bundleIdentifier);
QString displayDetail(int position, int pixelWidth, int pixelHeight);
QString applicationID(const QString& bundleIdentifier, qint64 processID);

inline const QString appHiddenHint = QStringLiteral("App hidden");
inline const QString offScreenHint = QStringLiteral("Off screen");
inline const QString areaTitle = QStringLiteral("Area");
inline const QString displayFallbackTitle = QStringLiteral("Display");

} // namespace sources
} // namespace capture
