#pragma once

#include "prefs/Preferences.h"

#include <QWidget>

#include <chrono>
#include <map>
#include <memory>

namespace look {
class QuietSwitch;
}

namespace platform {
class Clock;
class PointerWatch;
class Timer;
} // namespace platform

namespace prefs {
class PasteAccess;
}

namespace settings {

class NotePositionButton;
class RowText;

// The capture pane's "After a capture" group: paste-back with its permission state, the
// confirmation note and its position. While paste-back waits for the permission to post keys, it
// asks the system again once a second.
class AfterCaptureGroup final : public QWidget {
    Q_OBJECT
public:
    // The clock runs the switches and the wait; the paste information panel closes on clicks anywhere.
    AfterCaptureGroup(prefs::Preferences& prefs, prefs::PasteAccess& pasteAccess, platform::Clock& clock,
                      platform::PointerWatch& clicks, QWidget* parent = nullptr);
    ~AfterCaptureGroup() override;

    static constexpr std::chrono::seconds accessWatchInterval{1};
    // Paste-back is on but this X server cannot take synthetic keys.
    static inline const QString waitingText = QStringLiteral("Needs the XTest extension, which this X server lacks");

    // Paste-back is on and the program may not post keys yet.
    bool waitingForAccess() const;
    // The watch that notices the paste permission once a second while waiting.
    bool isWatchingAccess() const;

    RowText* pasteRow() const { return pasteText_; }
    look::QuietSwitch* pasteSwitch() const { return pasteSwitch_; }
    look::QuietSwitch* confirmationSwitch() const { return confirmationSwitch_; }
    NotePositionButton* positionButton(prefs::NotePosition position) const { return positions_.at(position); }

    // The switch's write side: stores the flag and, when it is turned on, reads the permission again.
    void setPasteIntoOrigin(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makePasteRow(platform::PointerWatch& clicks);
    QWidget* makePositionTrack();
    void refresh();
    void restartAccessWatch();
    void watchAccess();

    prefs::Preferences& prefs_;
    prefs::PasteAccess& pasteAccess_;
    platform::Clock& clock_;
    RowText* pasteText_ = nullptr;
    look::QuietSwitch* pasteSwitch_ = nullptr;
    look::QuietSwitch* confirmationSwitch_ = nullptr;
    std::map<prefs::NotePosition, NotePositionButton*> positions_;
    bool watchedWaiting_ = false;
    std::unique_ptr<platform::Timer> accessWatch_;
};

} // namespace settings
