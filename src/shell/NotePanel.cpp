/*
 * Shows one note at a time in a single frameless window and takes it away after a countdown.
 * show() resets the state, builds a NoteWidget and gives it to present(), which swaps, sizes and
 * places the content; scheduleHide() then decides from transient_ and hovered_ whether the timer
 * runs. The end of the countdown and dismissNote() both hide the panel first and then offer the
 * queued usage note, which goes through present() too but has no countdown. pending_ belongs to
 * the note on screen, and attachSavedFile() uses it to find the button that waits for a file.
 */
#include "shell/NotePanel.h"

#include "capture/SavedCaptureFile.h"
#include "look/DynamicColor.h"
#include "look/GlassBackdrop.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/FileReveal.h"
#include "platform/Log.h"
#include "platform/NoteWindows.h"
#include "services/UsageReporter.h"
#include "shell/NotePlacement.h"
#include "shell/NoteWidgets.h"

#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QLayout>
#include <QWidget>

namespace shell {

namespace {

// Measures content before it is shown: polishing and activating the layout first bring fonts and
// size hints up to date. A minimum width, such as setFixedWidth() sets, wins over the hint, and
// the height then follows from that width so that wrapped text fits.
QSize fittingSize(QWidget* content)
{
    content->ensurePolished();
    if (QLayout* layout = content->layout())
        layout->activate();
    const int width = content->minimumWidth() > 0 ? content->minimumWidth() : content->sizeHint().width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return {width, std::max(height, content->minimumSizeHint().height())};
}

} // namespace

NotePanel::NotePanel(platform::Clock& clock, platform::PointerWatch& outsideClicks, platform::FileReveal& files,
                     platform::NoteWindows& windows, QObject* parent)
    : QObject(parent), pointer([] { return QCursor::pos(); }), clock_(clock), outsideClicks_(outsideClicks),
      files_(files),
      panel_(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                    | Qt::WindowDoesNotAcceptFocus))
{
    panel_->setObjectName(QStringLiteral("Quillbox note"));
    panel_->setWindowTitle(QStringLiteral("Quillbox"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    look::keepShapedToPlate(panel_.get(), NoteWidget::cornerRadius);
    // Without this, closing the panel could count as the last window closing and end the program.
    panel_->setAttribute(Qt::WA_QuitOnClose, false);
    panel_->setFocusPolicy(Qt::NoFocus);
    windows.markAsNotification(panel_.get());
}

// Defined here because the header only forward-declares platform::Timer, which timer_ needs
// complete to delete it.
NotePanel::~NotePanel() = default;

bool NotePanel::isCountingDown() const
{
    return timer_ && timer_->isActive();
}

void NotePanel::cancelTimer()
{
    if (timer_)
        timer_->cancel();
    timer_.reset();
}

void NotePanel::show(const Note& view, bool transient, Pending pending)
{
    // The old note's countdown must stop first, or it would hide the new note early.
    cancelTimer();
    pending_ = std::move(pending);
    hovered_ = false;
    transient_ = transient;
    showingUsageNote_ = false;
    // What the user was told stays in the log after the note has gone.
    qCInfo(lcNotes).noquote() << "Note:" << view.title << "·" << view.detail;

    auto* note = new NoteWidget(view);
    note->setAttribute(Qt::WA_Hover);
    note->installEventFilter(this);
    present(note);

    // The frame asked for: a window system may report the new one only later.
    hovered_ = frame_.contains(pointer());
    // If the pointer already rests on the note, no countdown starts until it leaves.
    scheduleHide();
}

void NotePanel::present(QWidget* content)
{
    if (content_) {
        // The old note may be running one of its own buttons right now.
        content_->removeEventFilter(this);
        content_->hide();
        // Deletion waits for the event loop, so a click handler still on the stack returns into a
        // living button.
        content_->deleteLater();
    }
    content_ = content;
    content->setParent(panel_.get());
    const QSize size = fittingSize(content);
    content->setGeometry(QRect(QPoint(0, 0), size));
    // setParent() leaves a widget hidden, so the content needs its own show().
    content->show();
    place(size);
    panel_->show();
    // Some platforms put a window that is shown for the first time where they like.
    place(size);
    panel_->raise();
}

void NotePanel::hide()
{
    transient_ = false;
    // From here on attachSavedFile() finds nothing to fill, so a file that arrives late is
    // ignored.
    pending_ = {};
    cancelTimer();
    panel_->hide();
    if (content_) {
        content_->removeEventFilter(this);
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    showingUsageNote_ = false;
}

void NotePanel::dismissNote()
{
    // The order matters: showUsageNote() gives up while the panel is still visible.
    hide();
    showUsageNote();
}

std::function<void()> NotePanel::dismissAction()
{
    return [self = QPointer<NotePanel>(this)] {
        if (self)
            self->dismissNote();
    };
}

void NotePanel::place(QSize size)
{
    int primary = -1;
    const auto screens = currentNoteScreens(&primary);
    const auto screen = noteScreen(screens, primary, pointer());
    // Without screens the panel and frame_ stay as they were.
    if (!screen)
        return;
    frame_ = notePlacement(*screen, position(), size);
    panel_->setGeometry(frame_);
}

qreal NotePanel::pixelRatioUnderPointer() const
{
    int primary = -1;
    const auto screens = currentNoteScreens(&primary);
    // The same choice of screen as in place(), so a thumbnail made at this ratio fits the screen
    // its note appears on.
    const auto screen = noteScreen(screens, primary, pointer());
    return screen ? screen->pixelRatio : 1.0;
}

void NotePanel::scheduleHide()
{
    cancelTimer();
    // The timer was cancelled above, so leaving a hovered note starts the full hideDelay again,
    // not the rest of the old one.
    if (!transient_ || hovered_)
        return;
    timer_ = clock_.after(hideDelay, platform::Clock::Kind::monotonic, this, [this] {
        hide();
        showUsageNote();
    });
}

void NotePanel::hoverChanged(bool hovered)
{
    hovered_ = hovered;
    scheduleHide();
}

bool NotePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && !showingUsageNote_) {
        if (event->type() == QEvent::Enter)
            hoverChanged(true);
        else if (event->type() == QEvent::Leave)
            hoverChanged(false);
    }
    return QObject::eventFilter(watched, event);
}

void NotePanel::attachSavedFile(int number, const QUrl& file, const capture::CaptureFolder& folder)
{
    // The number ties a file to its note: while operation 7 waits, a file for operation 6 changes
    // nothing.
    if (!pending_.file || pending_.file->operation != number)
        return;
    pending_.file->button->setPerform([self = QPointer<NotePanel>(this), folder, file] {
        if (self)
            self->revealInFiles(folder, file);
    });
    pending_.file.reset();
    // Even a note shown to stay counts down from now on, which gives the user the whole delay with
    // a button that works.
    transient_ = true;
    scheduleHide();
}

void NotePanel::revealInFiles(const capture::CaptureFolder& folder, const QUrl& file)
{
    // A local file is shown in its own directory; for other URLs the capture folder is used, or
    // the default path when it has no bookmark.
    const QString directory = file.isLocalFile() ? QFileInfo(file.toLocalFile()).absolutePath()
                                                 : folder.bookmark.value_or(capture::defaultCaptureFolderPath());
    files_.reveal(file, QUrl::fromLocalFile(directory));
}

void NotePanel::showUsageNote()
{
    // In this case and the next the usage note stays queued, and a later call can still show it.
    if (panel_->isVisible())
        return;
    if (!canShowUsageNote())
        return;
    UsageReporter* usage = usageWaiting.data();
    // Nothing left to explain, or the reporter is gone: the queue is emptied for good.
    if (!usage || !usage->enabled() || usage->explained()) {
        usageWaiting = nullptr;
        return;
    }
    cancelTimer();
    pending_ = {};
    hovered_ = false;
    transient_ = false;
    // The view may outlive either object, so both are held weakly and Done then does nothing.
    auto done = [self = QPointer<NotePanel>(this), usage = QPointer<UsageReporter>(usage)] {
        if (self && usage)
            self->usageNoteDone(*usage);
    };
    present(new UsageNoteView(*usage, std::move(done), clock_, outsideClicks_));
    showingUsageNote_ = true;
}

void NotePanel::usageNoteDone(UsageReporter& usage)
{
    // Marking it explained makes a later showUsageNote() drop the note if it is queued again.
    usage.markExplained();
    usageWaiting = nullptr;
    hide();
}

} // namespace shell
