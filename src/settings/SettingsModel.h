#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "look/KeyFace.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace platform {
class Clock;
class KeyboardLayout;
class PointerWatch;
} // namespace platform

namespace settings {

// The program's four global shortcuts, numbered as they are stored ("shortcut.1" to "shortcut.4").
enum class ShortcutAction : quint32 { chooser = 1, repeatCapture = 2, captureFront = 3, captureArea = 4 };

// Where the note sits along the top of the screen, in the order the pane offers them.
enum class NotePosition { left, center, right };
inline constexpr NotePosition allNotePositions[] = {NotePosition::left, NotePosition::center, NotePosition::right};

// What the settings window edits and reads of the program's own models (preferences, paste access,
// hot keys, usage statistics, updates). The program implements it over those models and keeps it
// alive while the window is open.
// Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual capture::CaptureFormat format() const = 0;
    // Stored at once; the next capture uses it.
    virtual void setFormat(capture::CaptureFormat format) = 0;
    virtual capture::CaptureFolder folder() const = 0;
    // Runs the folder chooser modally over `parent`. The reason when the choice could not be kept;
    // none when it was kept or cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;

    // The stored paste-access state, and the system's answer now (asking never prompts).
    virtual bool pasteAllowed() const = 0;
    virtual bool pasteAllowedNow() const = 0;
    virtual void setPasteAllowed(bool allowed) = 0;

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

    virtual bool confirmation() const = 0;
    virtual void setConfirmation(bool on) = 0;
    virtual bool pasteIntoOrigin() const = 0;
    virtual void setPasteIntoOrigin(bool on) = 0;
    virtual NotePosition notePosition() const = 0;
    virtual void setNotePosition(NotePosition position) = 0;

    // Whether the program starts at login, as the system reports it. The reason when a change was
    // refused; the state stays as it was then.
    virtual bool atLogin() const = 0;
    virtual std::optional<QString> setAtLogin(bool on) = 0;

    // Usage statistics: the switch (storing it checks in) and whether the user has been shown what
    // they send, which no check-in goes without.
    virtual bool usageEnabled() const = 0;
    virtual void setUsageEnabled(bool on) = 0;
    virtual bool usageExplained() const = 0;
    // Stores the mark and checks in once, the first time only.
    virtual void explainUsage() = 0;

    // The updater's two stored switches, and a look at the feed now that shows what it finds.
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual void checkForUpdates() = 0;

    // Time for the pane's waits and animations, and clicks anywhere for its information panel.
    virtual platform::Clock& clock() = 0;
    virtual platform::PointerWatch& pointerWatch() = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
};

} // namespace settings
