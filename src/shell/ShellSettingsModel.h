#pragma once

#include "settings/SettingsModel.h"
#include "shell/ShellAfterCaptureSettings.h"
#include "shell/ShellGeneralSettings.h"
#include "shell/ShellOutputSettings.h"
#include "shell/ShellShortcutSettings.h"

#include <functional>

namespace platform {
class Clock;
class PasteTargetSystem;
class PointerWatch;
} // namespace platform

namespace services {
class UpdateService;
class UsageReporter;
} // namespace services

namespace shell {

class HotKeys;
class PasteAccess;
class Preferences;

// The settings' parts over the program's own models, made before the model that names them.
struct ShellSettingsParts {
    ShellOutputSettings shellOutput;
    ShellAfterCaptureSettings shellAfterCapture;
    ShellShortcutSettings shellShortcuts;
    ShellGeneralSettings shellGeneral;
};

// What the settings window edits, over the program's own models. It owns none of them; they must
// outlive it. Main thread only.
class ShellSettingsModel final : private ShellSettingsParts, public settings::SettingsModel {
public:
    ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                       platform::PasteTargetSystem& pasteSystem, platform::Clock& clock,
                       platform::PointerWatch& pointerWatch, std::function<services::UsageReporter&()> usage,
                       services::UpdateService& updates);
};

} // namespace shell
