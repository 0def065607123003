#pragma once

#include "settings/SettingsModel.h"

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

// What the settings window edits, over the program's own models. It owns none of them; they must
// outlive it. The usage reporter is asked for when first needed, as the program makes it on first use.
// Main thread only.
class ShellSettingsModel final : public settings::SettingsModel {
    Q_OBJECT
public:
    ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                       platform::PasteTargetSystem& pasteSystem, platform::Clock& clock,
                       platform::PointerWatch& pointerWatch, std::function<services::UsageReporter&()> usage,
                       services::UpdateService& updates, QObject* parent = nullptr);

    capture::CaptureFormat format() const override;
    void setFormat(capture::CaptureFormat format) override;
    capture::CaptureFolder folder() const override;
    std::optional<QString> chooseFolder(QWidget* parent) override;

    bool pasteAllowed() const override;
    bool pasteAllowedNow() const override;
    void setPasteAllowed(bool allowed) override;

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

    bool confirmation() const override;
    void setConfirmation(bool on) override;
    bool pasteIntoOrigin() const override;
    void setPasteIntoOrigin(bool on) override;
    settings::NotePosition notePosition() const override;
    void setNotePosition(settings::NotePosition position) override;

    bool atLogin() const override;
    std::optional<QString> setAtLogin(bool on) override;
    bool usageEnabled() const override;
    void setUsageEnabled(bool on) override;
    bool usageExplained() const override;
    void explainUsage() override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool on) override;
    bool automaticallyDownloads() const override;
    void setAutomaticallyDownloads(bool on) override;
    void checkForUpdates() override;

    platform::Clock& clock() override { return clock_; }
    platform::PointerWatch& pointerWatch() override { return pointerWatch_; }

private:
    services::UsageReporter& usage() const;

    Preferences& prefs_;
    PasteAccess& pasteAccess_;
    HotKeys& hotkeys_;
    platform::PasteTargetSystem& pasteSystem_;
    platform::Clock& clock_;
    platform::PointerWatch& pointerWatch_;
    std::function<services::UsageReporter&()> usage_;
    services::UpdateService& updates_;
    mutable bool watchingUsage_ = false;
};

} // namespace shell
