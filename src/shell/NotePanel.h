#pragma once

#include "capture/CaptureFolder.h"
#include "prefs/Preferences.h"
#include "shell/Note.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {
class Clock;
class FileReveal;
class NoteWindows;
class PointerWatch;
class Timer;
} // namespace platform

namespace services {
class UsageReporter;
}

namespace shell {

using services::UsageReporter;

// The one panel of all notes. It never takes the focus, so the program the user works in stays
// active (and paste-back can reach it). Main thread only.
class NotePanel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds hideDelay{4};

    struct PendingFile {
        int operation = 0;
        std::shared_ptr<NoteButton> button;
    };
    // What a capture's note waits for: the file of its capture, for its button, or the setup
    // walkthrough's next step. A new note, and hiding, forget it.
    struct Pending {
        std::optional<PendingFile> file;
        std::function<void()> setupAction;
    };

    NotePanel(platform::Clock& clock, platform::PointerWatch& outsideClicks, platform::FileReveal& files,
              platform::NoteWindows& windows, QObject* parent = nullptr);
    ~NotePanel() override;

    // Replaces what the panel shows by this note and shows it.
    void show(const Note& view, bool transient, Pending pending = {});
    // Hides the panel and forgets the note's pending state.
    void hide();
    // hide, then the queued usage note when it may appear.
    void dismissNote();
    // What note sites put into Note::dismiss; does nothing once this object is gone.
    std::function<void()> dismissAction();
    // Moves and sizes the panel for content of `size` on the screen under the pointer.
    void place(QSize size);
    // (Re)starts or stops the countdown.
    void scheduleHide();
    void hoverChanged(bool hovered);
    // Gives the waiting note of capture `number` its "Show in Files" action.
    void attachSavedFile(int number, const QUrl& file, const capture::CaptureFolder& folder);
    void revealInFiles(const capture::CaptureFolder& folder, const QUrl& file);
    // Shows the queued usage note when it may appear now.
    void showUsageNote();
    void usageNoteDone(UsageReporter& usage);

    // Pixels per point of the screen a note would appear on now; thumbnails are made for it.
    qreal pixelRatioUnderPointer() const;

    QWidget* panel() const { return panel_.get(); }
    // Where the panel was last placed.
    QRect frame() const { return frame_; }
    // What the panel shows: a NoteWidget, a UsageNoteView, or none.
    QWidget* content() const { return content_.data(); }
    bool isHovered() const { return hovered_; }
    bool isTransient() const { return transient_; }
    bool showingUsageNote() const { return showingUsageNote_; }
    bool isCountingDown() const;

    const std::optional<PendingFile>& pendingFile() const { return pending_.file; }
    const std::function<void()>& pendingSetupAction() const { return pending_.setupAction; }
    // The queued usage note.
    QPointer<UsageReporter> usageWaiting;
    // Installed by the owner.
    std::function<bool()> canShowUsageNote = [] { return true; };
    std::function<prefs::NotePosition()> position = [] { return prefs::NotePosition::right; };
    // Where the pointer is, in global coordinates.
    std::function<QPoint()> pointer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(QWidget* content);
    void cancelTimer();

    platform::Clock& clock_;
    platform::PointerWatch& outsideClicks_;
    platform::FileReveal& files_;
    std::unique_ptr<QWidget> panel_;
    QPointer<QWidget> content_;
    std::unique_ptr<platform::Timer> timer_;
    QRect frame_;
    Pending pending_;
    bool hovered_ = false;
    bool transient_ = false;
    bool showingUsageNote_ = false;
};

} // namespace shell
