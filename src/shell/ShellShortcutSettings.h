#pragma once

#include "settings/ShortcutSettings.h"

namespace shell {

class HotKeys;

// The shortcut rows' settings over the program's hot keys, which number their actions as the
// settings do. Main thread only.
class ShellShortcutSettings final : public settings::ShortcutSettings {
    Q_OBJECT
public:
    explicit ShellShortcutSettings(HotKeys& hotkeys, QObject* parent = nullptr);

    bool settingsRecording() const override;
    void endSettingsRecording() override;

    std::optional<look::Shortcut> shortcut(settings::ShortcutAction action) const override;
    std::optional<settings::ShortcutAction> recordingRow() const override;
    bool recordingAny() const override;
    void beginRecording(settings::ShortcutAction action) override;
    void endRecording(settings::ShortcutAction action) override;
    std::optional<QString> setShortcut(settings::ShortcutAction action, const look::Shortcut& shortcut) override;
    std::optional<QString> resetShortcuts() override;
    bool differsFromDefault(settings::ShortcutAction action) const override;
    const platform::KeyboardLayout* keyboardLayout() const override;

private:
    HotKeys& hotkeys_;
};

} // namespace shell
