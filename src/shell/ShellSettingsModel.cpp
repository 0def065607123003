/*
 * Assembles the four settings adapters and hands them to the settings model.
 */
#include "shell/ShellSettingsModel.h"

namespace shell {

// Bases are built in declaration order, so the adapters in ShellSettingsParts exist before
// SettingsModel receives them, and they are destroyed after it. As plain members they would be
// made too late.
ShellSettingsModel::ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                                       platform::PasteTargetSystem& pasteSystem, platform::Clock& clock,
                                       platform::PointerWatch& pointerWatch,
                                       std::function<services::UsageReporter&()> usage,
                                       services::UpdateService& updates)
    : ShellSettingsParts{ShellOutputSettings(prefs), ShellAfterCaptureSettings(prefs, pasteAccess, pasteSystem),
                         ShellShortcutSettings(hotkeys), ShellGeneralSettings(prefs, std::move(usage), updates)},
      SettingsModel{shellOutput, shellAfterCapture, shellShortcuts, shellGeneral, clock, pointerWatch}
{
}

} // namespace shell
