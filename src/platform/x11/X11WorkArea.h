#pragma once

#include "platform/WorkArea.h"
#include "platform/x11/XConnection.h"

namespace platform::x11 {

// _NET_WORKAREA of _NET_CURRENT_DESKTOP, as the window manager keeps it on the root window.
class X11WorkArea final : public WorkArea {
public:
    explicit X11WorkArea(Connection& requests) : requests_(requests) {}

    std::optional<QRectF> current() override;

private:
    Connection& requests_;
};

// The work area of `desktop` in `areas` (four cardinals a desktop: x, y, width, height, in pixels),
// the first desktop's when that one has none; none when no desktop has a non-empty one.
std::optional<QRect> workAreaOf(const std::vector<uint32_t>& areas, std::optional<uint32_t> desktop);

} // namespace platform::x11
