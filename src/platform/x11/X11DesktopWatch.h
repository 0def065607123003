#pragma once

#include "platform/DesktopWatch.h"
#include "platform/x11/MainThreadLink.h"

#include <cstdint>
#include <optional>

namespace platform::x11 {

class EventConnection;

// Follows _NET_CURRENT_DESKTOP on the root window. The window manager may write the same number
// again; only a different one is a switch.
class X11DesktopWatch final : public DesktopWatch {
    Q_OBJECT
public:
    explicit X11DesktopWatch(EventConnection& events, QObject* parent = nullptr);
    ~X11DesktopWatch() override;

private:
    std::optional<uint32_t> readCurrent();
    void propertyChanged();

    EventConnection& events_;
    std::optional<uint32_t> current_;
    int listener_ = 0;
    MainThreadLink link_;
};

} // namespace platform::x11
