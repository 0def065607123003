#pragma once

#include "settings/SettingsModel.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;

namespace capture {
class ScreenRecordingPermission;
}

namespace platform {
class Timer;
}

namespace look {
class QuietSwitch;
}

namespace settings {

class GroupNote;
class NotePositionButton;
class RowText;
class ShortcutRow;

// The shortcuts and what happens after a capture: a warning while the window list lacks screen
// access, the four shortcut rows with their note, paste-back, the confirmation and its position.
class CapturePane final : public QWidget {
    Q_OBJECT
public:
    // `warn` puts a failed action's reason in the window's warning line (the empty text clears it);
    // `screenAccess` opens the screen-access window.
    CapturePane(SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                std::function<void(const QString&)> warn, std::function<void()> screenAccess,
                QWidget* parent = nullptr);
    ~CapturePane() override;

    static constexpr std::chrono::seconds accessWatchInterval{1};
    static inline const QString hintText = QStringLiteral("Click a shortcut to change it. They work in every app.");
    static inline const QString recordingText = QStringLiteral("Hold Ctrl, Alt or Super, then press a key.");
    // Paste-back is on but this X server cannot take synthetic keys.
    static inline const QString waitingText = QStringLiteral("Needs the XTest extension, which this X server lacks");

    // Paste-back is on and the program may not post keys yet.
    bool waitingForAccess() const;
    // The watch that notices the paste permission once a second while waiting.
    bool isWatchingAccess() const;

    QWidget* screenAccessWarning() const { return warning_; }
    QAbstractButton* screenAccessButton() const { return screenAccessButton_; }
    ShortcutRow* shortcutRow(ShortcutAction action) const { return rows_.at(action); }
    // The note shown under the shortcuts.
    GroupNote* shortcutsNote() const;
    RowText* pasteRow() const { return pasteText_; }
    look::QuietSwitch* pasteSwitch() const { return pasteSwitch_; }
    look::QuietSwitch* confirmationSwitch() const { return confirmationSwitch_; }
    NotePositionButton* positionButton(NotePosition position) const { return positions_.at(position); }

    // The switch's write side: stores the flag and, when it is turned on, reads the permission again.
    void setPasteIntoOrigin(bool on);
    // The note's link.
    void resetShortcuts();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeScreenAccessWarning();
    QWidget* makeShortcutsGroup();
    QWidget* makeAfterCaptureGroup();
    void refresh();
    void restartAccessWatch();
    void watchAccess();

    SettingsModel& model_;
    capture::ScreenRecordingPermission& screenPermission_;
    std::function<void(const QString&)> warn_;
    std::function<void()> screenAccess_;

    QWidget* warning_ = nullptr;
    QAbstractButton* screenAccessButton_ = nullptr;
    std::map<ShortcutAction, ShortcutRow*> rows_;
    // The note's three forms, one shown at a time: with the reset link, without it, while recording.
    GroupNote* resetNote_ = nullptr;
    GroupNote* hintNote_ = nullptr;
    GroupNote* recordingNote_ = nullptr;
    RowText* pasteText_ = nullptr;
    look::QuietSwitch* pasteSwitch_ = nullptr;
    look::QuietSwitch* confirmationSwitch_ = nullptr;
    std::map<NotePosition, NotePositionButton*> positions_;

    bool watchedWaiting_ = false;
    std::unique_ptr<platform::Timer> accessWatch_;
};

} // namespace settings
