#pragma once

#include "look/KeyFace.h"
#include "settings/ShortcutSettings.h"

#include <QObject>
#include <QString>

#include <optional>

namespace capture {
class ScreenRecordingPermission;
}

namespace platform {
class Clock;
class KeyboardLayout;
class PointerWatch;
} // namespace platform

namespace services {
class UsageReporter;
}

namespace setup {

// The two steps of the walkthrough that follow "Get started".
enum class SetupStep { access, shortcut };

// What the setup guide reads and drives of the program's own models: the walkthrough's state, the
// shortcuts and their setup recording, the login item, and the four actions of the window. The
// program implements it over its models; they must outlive it. Main thread only.
class SetupContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The practice capture was delivered.
    virtual bool captured() const = 0;
    // The step after the welcome screen, given whether the full window list is available.
    virtual SetupStep nextStep(bool fullAccess) const = 0;
    // A replay waiting at its access step moves on to the shortcut; nothing otherwise.
    virtual void continuePastAccess() = 0;
    // "Get started" has been pressed, in this run or an earlier one.
    virtual bool started() const = 0;
    virtual void markStarted() = 0;

    // The shortcut of an action; none when it has none.
    virtual std::optional<look::Shortcut> shortcut(settings::ShortcutAction action) const = 0;
    // The guide's own recording of the window list's shortcut (not a settings row's).
    virtual bool setupRecording() const = 0;
    // In place of any other recording; the shortcuts pause meanwhile.
    virtual void beginSetupRecording() = 0;
    // Only the guide's own recording ends; the shortcuts are registered again.
    virtual void endSetupRecording() = 0;
    // What the keycaps bind through; their recording is the guide's, given to them by the view.
    virtual settings::ShortcutSettings& shortcuts() = 0;
    virtual const platform::KeyboardLayout* keyboardLayout() const = 0;

    // The program starts at login; setting it answers the reason when the system refused.
    virtual bool atLogin() const = 0;
    virtual std::optional<QString> setAtLogin(bool on) = 0;

    virtual capture::ScreenRecordingPermission& permission() = 0;
    virtual services::UsageReporter& usage() = 0;
    virtual platform::Clock& clock() = 0;
    virtual platform::PointerWatch& pointerWatch() = 0;

    // The window list, as its shortcut opens it; the Screen Access window; the system's settings
    // for screen access (when none opened, where this desktop keeps the setting, to tell the user);
    // closing the guide.
    virtual void openList() = 0;
    virtual void moreAccess() = 0;
    virtual std::optional<QString> systemSettings() = 0;
    virtual void done() = 0;

Q_SIGNALS:
    // The walkthrough's state, a shortcut, the recording or the login item changed.
    void changed();
};

} // namespace setup
