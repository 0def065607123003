/*
 * Declares the bridge between the setup guide and the program. State is read from and written to
 * the program's models, while steps that leave the guide, such as opening the list, go out through
 * callbacks given at construction.
 */
#pragma once

#include "settings/SettingsModel.h"
#include "setup/SetupContext.h"

#include <QPointer>

#include <functional>

namespace shell {

class HotKeys;
class Preferences;
class SetupModel;

// What the setup guide drives, over the program's own models. The walkthrough's model may go
// before the guide's window does: without it nothing counts as captured. Main thread only.
class ShellSetupContext final : public setup::SetupContext {
    Q_OBJECT
public:
    // The guide's requests to the rest of the program. They are called without a test, so each
    // must be set: calling an empty std::function throws.
    struct Actions {
        std::function<void()> openList, moreAccess;
        // The one action with a result: an optional text that systemSettings() hands back to the
        // guide unchanged.
        std::function<std::optional<QString>()> systemSettings;
        std::function<void()> done;
    };

    ShellSetupContext(SetupModel& model, HotKeys& hotkeys, Preferences& prefs, const settings::SettingsModel& settings,
                      capture::ScreenRecordingPermission& permission, services::UsageReporter& usage,
                      platform::Clock& clock, platform::PointerWatch& pointerWatch, Actions actions,
                      QObject* parent = nullptr);

    bool captured() const override;
    // Stays on the access step while access is lacking or a replay still waits there.
    setup::SetupStep nextStep(bool fullAccess) const override;
    void continuePastAccess() override;
    bool started() const override;
    void markStarted() override;

    std::optional<look::Shortcut> shortcut(settings::ShortcutAction action) const override;
    bool setupRecording() const override;
    void beginSetupRecording() override;
    void endSetupRecording() override;
    // The same object the settings window's model refers to, so both work on one set of shortcuts.
    settings::ShortcutSettings& shortcuts() override { return shortcuts_; }
    const platform::KeyboardLayout* keyboardLayout() const override;

    bool atLogin() const override;
    std::optional<QString> setAtLogin(bool on) override;

    capture::ScreenRecordingPermission& permission() override { return permission_; }
    services::UsageReporter& usage() override { return usage_; }
    platform::Clock& clock() override { return clock_; }
    platform::PointerWatch& pointerWatch() override { return pointerWatch_; }

    void openList() override { actions_.openList(); }
    void moreAccess() override { actions_.moreAccess(); }
    std::optional<QString> systemSettings() override { return actions_.systemSettings(); }
    void done() override { actions_.done(); }

private:
    // A QPointer turns null by itself when the model is destroyed. The members below are plain
    // references and must outlive this object.
    QPointer<SetupModel> model_;
    HotKeys& hotkeys_;
    Preferences& prefs_;
    settings::ShortcutSettings& shortcuts_;
    capture::ScreenRecordingPermission& permission_;
    services::UsageReporter& usage_;
    platform::Clock& clock_;
    platform::PointerWatch& pointerWatch_;
    Actions actions_;
};

} // namespace shell
