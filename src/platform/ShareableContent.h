#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// A running application as the window list sees it: one per process that owns windows.
struct ShareableApplication {
    qint64 processID = 0;
    QString bundleIdentifier; // from the .desktop file or WM_CLASS; empty when unknown
    QString applicationName;

    bool operator==(const ShareableApplication&) const = default;
};

// A top-level window that may be captured. `windowID` is the X window of the application's client.
struct ShareableWindow {
    quint32 windowID = 0;
    QString title;
    QRectF frame; // points, global
    std::optional<ShareableApplication> owningApplication;
    bool isOnScreen = false;
    int windowLayer = 0; // 0 for normal windows; above for docks, floating windows and menus

    bool operator==(const ShareableWindow&) const = default;
};

// A display. `displayID` is its RandR output.
struct ShareableDisplay {
    quint32 displayID = 0;
    QRectF frame;   // points, global
    int width = 0;  // points
    int height = 0; // points

    bool operator==(const ShareableDisplay&) const = default;
};

} // namespace platform
