#pragma once

#include "prefs/SetupModel.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace capture {
class ScreenRecordingPermission;
}

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace prefs {
class HotKeys;
class Preferences;
} // namespace prefs

namespace services {
class UsageReporter;
}

namespace setup {

// What the setup guide reads and drives: the program's own models, which must outlive it, and the
// four things it asks the program to do. Main thread only.
struct SetupContext {
    // The walkthrough's state. The program makes a new one at each opening while a closing window
    // may still stand: without it nothing counts as captured.
    QPointer<prefs::SetupModel> model;
    prefs::HotKeys& hotkeys;
    // For the login item.
    prefs::Preferences& prefs;
    capture::ScreenRecordingPermission& permission;
    services::UsageReporter& usage;
    platform::Clock& clock;
    platform::PointerWatch& pointerWatch;

    // The window list, as its shortcut opens it; the Screen Access window; the system's settings
    // for screen access (when none opened, where this desktop keeps the setting, to tell the user);
    // closing the guide.
    std::function<void()> openList, moreAccess;
    std::function<std::optional<QString>()> systemSettings;
    std::function<void()> done;
};

} // namespace setup
