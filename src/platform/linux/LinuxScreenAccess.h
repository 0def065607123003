#pragma once

#include "platform/ScreenAccess.h"

#include <QString>

namespace platform::linuxos {

// Whether a desktop session runs on Wayland, from its XDG_SESSION_TYPE and WAYLAND_DISPLAY.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay);

// X11 has no screen-access permission: every program may read the screen, and no prompt exists.
// Under Wayland, X11 sees only the windows of other X clients, so the full list is not available.
class LinuxScreenAccess final : public ScreenAccess {
public:
    // Reads the session type from the environment once.
    LinuxScreenAccess();
    explicit LinuxScreenAccess(bool wayland) : wayland_(wayland) {}

    bool preflight() override { return true; }
    bool requestPrompt() override { return true; }
    bool listsAllWindows() const override { return !wayland_; }

private:
    bool wayland_;
};

} // namespace platform::linuxos
