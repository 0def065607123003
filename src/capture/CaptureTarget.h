#pragma once

#include "platform/ShareableContent.h"

#include <QRectF>

#include <variant>
#include <vector>

namespace capture {

// What a capture addresses.
struct WindowTarget {
    platform::ShareableWindow window;
    bool operator==(const WindowTarget&) const = default;
};

struct DisplayTarget {
    platform::ShareableDisplay display;
    std::vector<platform::ShareableApplication> excluding; // applications whose windows are left out
    bool operator==(const DisplayTarget&) const = default;
};

struct AreaTarget {
    quint32 displayID = 0;
    QRectF rect; // points, relative to the display's top-left corner
    bool operator==(const AreaTarget&) const = default;
};

using CaptureTarget = std::variant<WindowTarget, DisplayTarget, AreaTarget>;

} // namespace capture
