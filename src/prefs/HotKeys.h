#pragma once

#include "look/KeyFace.h"
#include "platform/Expected.h"
#include "platform/GlobalHotKeys.h"
#include "prefs/HotKeyRegistrations.h"

#include <QObject>
#include <QString>
#include <array>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {
class Defaults;
class KeyboardLayout;
} // namespace platform

namespace prefs {

// The application's four global shortcuts: stored in the user defaults, registered with the system
// all or nothing, paused while the user records a new one. Main thread only.
class HotKeys : public QObject {
    Q_OBJECT
public:
    enum class Action : quint32 { chooser = 1, repeatCapture = 2, captureFront = 3, captureArea = 4 };
    static constexpr std::array<Action, 4> allActions{Action::chooser, Action::repeatCapture, Action::captureFront,
                                                      Action::captureArea};
    static std::optional<Action> actionFromRaw(quint32 raw);
    static QString settingsKey(Action action);
    static look::Shortcut defaultShortcut(Action action);
    static bool isDefault(const look::Shortcut& shortcut, Action action);
    static constexpr quint32 defaultFlags = look::Shortcut::ctrlBit | look::Shortcut::altBit;
    // The front window's default has no Alt: a Qt menu closes the moment Alt goes down, and the
    // picture is to show the open menu.
    static constexpr quint32 frontDefaultFlags = look::Shortcut::ctrlBit | look::Shortcut::superBit;

    // Who records a new shortcut: a settings row (with its action) or the setup walkthrough.
    struct Recorder {
        enum class Kind { settings, setup };
        Kind kind = Kind::setup;
        Action action = Action::chooser; // only for settings

        static Recorder settings(Action action) { return {Kind::settings, action}; }
        static Recorder setup() { return {Kind::setup, Action::chooser}; }
        bool operator==(const Recorder& other) const
        {
            return kind == other.kind && (kind == Kind::setup || action == other.action);
        }
    };

    enum class RegistrationError { conflict, resetConflict };
    static QString description(RegistrationError error);

    HotKeys(platform::Defaults& defaults, platform::GlobalHotKeys& system, platform::KeyboardLayout& layout,
            QObject* parent = nullptr);

    bool start();
    platform::Expected<platform::Done, RegistrationError> setShortcut(const look::Shortcut& shortcut, Action action);
    bool differsFromDefault(Action action) const;
    platform::Expected<platform::Done, RegistrationError> resetToDefaults();
    void beginRecording(const Recorder& recorder);
    void endRecording(const Recorder& recorder);
    void stop();
    void handlePress(quint32 id, quint32 eventTime);
    // Runs `then` once no press holds the keyboard; `held` tells whether the last one did.
    void whenReleased(std::function<void(bool held)> then) { system_.whenReleased(std::move(then)); }
    // Tells each drawing of the window that has the keyboard focus while the watch lasts, and when
    // it has caught up with the release of a press; null when drawing cannot be seen.
    std::unique_ptr<platform::DrawingWatch> watchFocusedWindow(std::function<void()> drawn,
                                                               std::function<void()> caughtUp)
    {
        return system_.watchFocusedWindow(std::move(drawn), std::move(caughtUp));
    }
    // The system's press handler; false for presses that are not ours.
    bool eventHandler(platform::HotKeyID id, quint32 eventTime);

    const std::map<Action, look::Shortcut>& bindings() const { return bindings_; }
    // The action's shortcut; none when it has none.
    std::optional<look::Shortcut> shortcut(Action action) const;
    const std::optional<Recorder>& recording() const { return recording_; }
    // The action whose settings row records; none also while the setup walkthrough records.
    std::optional<Action> recordingRow() const;
    bool setupRecording() const { return recording_ == Recorder::setup(); }
    const HotKeyRegistrations& registrations() const { return registrations_; }
    // The layout that key faces of these shortcuts are drawn with.
    const platform::KeyboardLayout* layout() const { return &layout_; }

    // Runs the action's command; the time is that of the key event, for handing activation on.
    std::function<void(Action, quint32 eventTime)> onPress = [](Action, quint32) {};

Q_SIGNALS:
    // bindings or recording changed, or the keyboard layout did (faces may differ).
    void changed();

private:
    void layoutChanged();

    std::map<Action, look::Shortcut> bindings_;
    std::optional<Recorder> recording_;
    bool handlerInstalled_ = false;
    QMetaObject::Connection layoutObserver_;
    platform::Defaults& defaults_;
    platform::GlobalHotKeys& system_;
    platform::KeyboardLayout& layout_;
    HotKeyRegistrations registrations_{system_};
};

} // namespace prefs
