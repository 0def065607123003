#pragma once

#include "platform/Screen.h"

#include <QSet>
#include <QString>

#include <optional>

namespace platform {
class PasteTargetSystem;
}

namespace shell {

// Where a capture is pasted back: the application the user came from and its front window then.
struct PasteTarget {
    platform::RunningApplication app;
    quint32 window = 0;

    // Window classes of terminals, lower case: a pasted picture means nothing to them.
    static const QSet<QString>& terminalClasses();

    // None without an application, for a terminal, or when the application shows no window.
    static std::optional<PasteTarget> forApplication(const std::optional<platform::RunningApplication>& app,
                                                     platform::PasteTargetSystem& system);
};

} // namespace shell
