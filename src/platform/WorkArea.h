#pragma once

#include <QRectF>

#include <optional>

namespace platform {

// The part of the desktop that its panels and docks leave to windows, on the current desktop.
class WorkArea {
public:
    virtual ~WorkArea() = default;

    // Global points; none when the desktop tells none. One rectangle for all screens, as the desktop
    // keeps it. Main thread.
    virtual std::optional<QRectF> current() = 0;
};

} // namespace platform
