#pragma once

#include "look/KeyFace.h"

#include <QObject>
#include <QString>

#include <optional>

namespace platform {
class KeyboardLayout;
}

namespace settings {

// The program's four global shortcuts, numbered as they are stored ("shortcut.1" to "shortcut.4").
enum class ShortcutAction : quint32 { chooser = 1, repeatCapture = 2, captureFront = 3, captureArea = 4 };

// The global shortcuts and their recording, as the shortcut rows of the settings window and the
// setup guide's key caps use them. Main thread only.
class ShortcutSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A settings shortcut row records, and ending that recording (which registers the shortcuts again).
    virtual bool settingsRecording() const = 0;
    virtual void endSettingsRecording() = 0;

    // The action's shortcut; none when it has none.
    virtual std::optional<look::Shortcut> shortcut(ShortcutAction action) const = 0;
    // Which settings row records; none also while the setup guide records.
    virtual std::optional<ShortcutAction> recordingRow() const = 0;
    // Anyone records: a settings row or the setup guide.
    virtual bool recordingAny() const = 0;
    // Starts recording for the row, in place of any other recording; the shortcuts pause meanwhile.
    virtual void beginRecording(ShortcutAction action) = 0;
    // Ends the row's recording; nothing when another one records.
    virtual void endRecording(ShortcutAction action) = 0;
    // Binds, registers and stores the combination. The reason when it is refused; nothing changes then.
    virtual std::optional<QString> setShortcut(ShortcutAction action, const look::Shortcut& shortcut) = 0;
    // All four defaults or nothing; the reason when one of them is taken.
    virtual std::optional<QString> resetShortcuts() = 0;
    // Not the default, or the default but not registered.
    virtual bool differsFromDefault(ShortcutAction action) const = 0;
    // The layout key faces are drawn with and key events are read with.
    virtual const platform::KeyboardLayout* keyboardLayout() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace settings
