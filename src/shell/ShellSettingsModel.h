#pragma once

#include "settings/SettingsModel.h"

namespace platform {
class PasteTargetSystem;
}

namespace shell {

class HotKeys;
class PasteAccess;
class Preferences;

// What the settings window edits, over the program's own models. It owns none of them; they must
// outlive it. Main thread only.
class ShellSettingsModel final : public settings::SettingsModel {
    Q_OBJECT
public:
    ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                       platform::PasteTargetSystem& pasteSystem, QObject* parent = nullptr);

    capture::CaptureFormat format() const override;
    void setFormat(capture::CaptureFormat format) override;
    capture::CaptureFolder folder() const override;
    std::optional<QString> chooseFolder(QWidget* parent) override;

    bool pasteAllowed() const override;
    bool pasteAllowedNow() const override;
    void setPasteAllowed(bool allowed) override;

    bool settingsRecording() const override;
    void endSettingsRecording() override;

private:
    Preferences& prefs_;
    PasteAccess& pasteAccess_;
    HotKeys& hotkeys_;
    platform::PasteTargetSystem& pasteSystem_;
};

} // namespace shell
