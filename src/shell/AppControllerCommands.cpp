// The capture and mark-up commands of the controller: what each does while another capture runs,
// where it arms paste-back, and where its picture goes.

#include "shell/AppController.h"

#include "screenaccess/SystemCapturePicker.h"
#include "area/AreaScreens.h"
#include "area/AreaSelector.h"
#include "capture/CaptureSession.h"
#include "capture/ImageFile.h"
#include "platform/Log.h"
#include "platform/NoteWindows.h"
#include "platform/PanelWindows.h"
#include "platform/PasteTargetSystem.h"
#include "platform/Trace.h"
#include "picker/WindowPicker.h"
#include "markup/window/MarkupWindow.h"
#include "shell/PasteTarget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <limits>

namespace shell {

namespace {

// The picture of the window list itself: made anew for each picture of it.
capture::CaptureSource pickerPanelSource()
{
    capture::CaptureSource source;
    source.id = QStringLiteral("quillbox-window-list");
    source.title = QStringLiteral("Window list");
    source.detail = QStringLiteral("Quillbox");
    source.kind = capture::CaptureSource::Kind::window;
    if (const QIcon icon = QGuiApplication::windowIcon(); !icon.isNull())
        source.appIcon = icon;
    source.isCurrent = false;
    source.applicationID = QStringLiteral("Quillbox");
    // The largest value the type holds, so no other source can have a greater rank.
    source.stackingRank = std::numeric_limits<std::int64_t>::max();
    // Marks the source as one that cannot be captured again by itself: repeatCaptureCommand()
    // opens the window list for such a source.
    source.systemSelected = true;
    return source;
}

} // namespace

// Only builds the dialog; the caller owns it, places it and runs it.
std::unique_ptr<QFileDialog> AppController::pictureDialog()
{
    // Qt's own dialog, so that it shows our message and prompt.
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setWindowTitle(QStringLiteral("Mark Up Image"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Every kind the reader opens, together first, so that no picture is hidden at the start.
    const QMimeDatabase types;
    QStringList filters;
    QStringList patterns;
    for (const QString& name : capture::ImageFile::supportedTypes()) {
        // A type the system's MIME database does not know has no name patterns to offer, so it is
        // left out of the filters.
        const QMimeType type = types.mimeTypeForName(name);
        if (!type.isValid())
            continue;
        filters.append(type.filterString());
        patterns.append(type.globPatterns());
    }
    // Joins the patterns of all known types: "*.png" and "*.jpg" become "All pictures (*.png
    // *.jpg)". As this entry is added in any case, first() below has something to return even if
    // no type was known.
    filters.prepend(QStringLiteral("All pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Mark Up"));
    // The message goes into a new last row across all columns. If the dialog had another kind of
    // layout, it would appear without the message and still work.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(
            QStringLiteral("Choose a picture to mark up. Quillbox copies the result and leaves the file as it is."));
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return dialog;
}

// Blocks in exec() while events go on being handled, so other commands can run before it returns.
// Cancelling and accepting without a file both give no picture.
std::optional<QUrl> AppController::choosePicture()
{
    const std::unique_ptr<QFileDialog> dialog = pictureDialog();
    windows_.place(dialog.get(), WindowPresenter::Placement::screen);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedUrls().isEmpty())
        return std::nullopt;
    return dialog->selectedUrls().first();
}

std::optional<qint64> AppController::frontApplication()
{
    return services_.pasteTargets.frontProcessID();
}

// Tells whether a capture was asked for from another application. With 4100 as our own process, a
// front of 4100 gives nothing and 5200 gives 5200; an unknown front stays unknown.
std::optional<qint64> AppController::originOf(std::optional<qint64> front) const
{
    if (front == services_.pasteTargets.ownProcessID())
        return std::nullopt;
    return front;
}

void AppController::raiseMarkup()
{
    if (!markup_)
        return;
    QWidget* panel = markup_->panel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

// Only the window list needs the time of the key press: it is passed on until the search field
// takes the focus.
void AppController::handleHotKey(HotKeys::Action action, quint32 eventTime)
{
    assertMain();
    switch (action) {
    case HotKeys::Action::chooser:
        openPickerCommand(true, eventTime);
        break;
    case HotKeys::Action::repeatCapture:
        repeatCaptureCommand();
        break;
    case HotKeys::Action::captureFront:
        captureFrontFromShortcut();
        break;
    case HotKeys::Action::captureArea:
        captureAreaCommand();
        break;
    }
}

// Decides whether the coming capture may be pasted into the application in front, and returns the
// function that arms that paste, or an empty one for no paste. It also has effects callers rely on
// even when they ignore the result: an earlier paste is cancelled and `askedFromOutside_` is set
// anew.
capture::CaptureSession::ArmPaste AppController::preparePasteBack(std::optional<qint64> front, bool pasteBack)
{
    paster_.cancel();
    if (!front) {
        askedFromOutside_ = false;
        return {};
    }
    const bool outside = originOf(front).has_value();
    // Recorded before the paste conditions are checked, so it is right for captures that are not
    // pasted back too.
    askedFromOutside_ = outside;
    if (!pasteBack || !outside || !preferences_.pasteIntoOrigin())
        return {};
    platform::RunningApplication app;
    app.processID = *front;
    // The target is fixed now, while that application is still in front; by the time the picture
    // is ready one of our own windows may be there.
    const std::optional<PasteTarget> target = PasteTarget::forApplication(app, services_.pasteTargets);
    if (!target)
        return {};
    const QPointer<AppController> self(this);
    return [self, target = *target](int number) {
        // Asked a second time, because the setting may have been turned off between the command
        // and the finished capture.
        if (!self || !self->preferences_.pasteIntoOrigin())
            return;
        self->paster_.arm(target.app, target.window, number);
    };
}

void AppController::pasteIntoOriginChanged(bool on)
{
    assertMain();
    if (!on)
        paster_.cancel();
}

// Three outcomes: an open mark-up window is raised, an open list gets the focus back in its search
// field, and otherwise a new list opens unless another capture is under way, in which case the
// command is ignored.
void AppController::openPickerCommand(bool pasteBack, quint32 eventTime)
{
    assertMain();
    if (markup_) {
        raiseMarkup();
        return;
    }
    capture::CaptureSession& s = session();
    if (s.isOpen()) {
        picker().updateLevel();
        picker().focusSearch(eventTime);
        return;
    }
    if (frontShot_ || areaShot_ || area_ || s.repeating() || s.commit() || s.openingImage() || systemPickerRunning())
        return;
    notices_.hide();
    platform::Trace::Interval ready(services_.trace, platform::Trace::Category::Interaction,
                                    platform::signposts::shortcutToReadySearch);
    // Must be read before the list appears, since afterwards the process in front would be our own
    // and the paste would have no target.
    const std::optional<qint64> front = frontApplication();
    const capture::CaptureSession::ArmPaste arm = preparePasteBack(front, pasteBack);
    engine_.setInvokingPID(front);
    const QPointer<AppController> self(this);
    // The list is shown from the session's callback, with the front process and key time of the
    // original command and not those of the later moment.
    s.open([self, front, eventTime] {
        if (self)
            self->presentPicker(front, eventTime);
    }, arm);
    ready.end();
}

void AppController::presentPicker(std::optional<qint64> front, quint32 eventTime)
{
    // The picker forgets our own process itself.
    picker().show(front, eventTime);
}

// Falls back step by step. Without screen access or with a source that cannot be repeated it opens
// the window list, and without any earlier source it shows a note with a button to choose one.
void AppController::repeatCaptureCommand()
{
    assertMain();
    capture::CaptureSession& s = session();
    if (markup_ || frontShot_ || areaShot_ || area_ || systemPickerRunning() || s.isOpen() || s.commit()
        || s.openingImage())
        return;
    if (!screenPermission_.refresh()) {
        openPickerCommand(true);
        return;
    }
    if (!s.lastSource()) {
        showNote(QStringLiteral("Choose a window first"), {}, false, chooseWindowButton());
        return;
    }
    if (s.lastSource()->systemSelected) {
        openPickerCommand(true);
        return;
    }
    s.repeatLastCapture(preparePasteBack(frontApplication(), true));
    // The note is hidden only if the repeat really began; otherwise it may stay, as no picture is
    // being taken.
    if (s.repeating() && notices_.showingUsageNote())
        notices_.hide();
}

// True while anything would collide with a new capture of the front window or an area. Unlike
// openPickerCommand(), it counts an open window list as busy, and also the picture being taken of
// that list.
bool AppController::busyForScreenCapture()
{
    const capture::CaptureSession& s = session();
    return markup_ || frontShot_ || panelShot_ || areaShot_ || area_ || systemPickerRunning() || s.isOpen()
           || s.commit() || s.openingImage() || s.repeating();
}

// More than a question: without screen access it also opens the window list, with no paste-back,
// and answers false.
bool AppController::mayCaptureFront()
{
    if (busyForScreenCapture())
        return false;
    if (!screenPermission_.refresh()) {
        openPickerCommand(false);
        return false;
    }
    return true;
}

// Chosen from the menu, so there is no held shortcut key to wait for and the picture is taken
// directly.
void AppController::captureFrontCommand()
{
    assertMain();
    if (!mayCaptureFront())
        return;
    platform::CancelToken token;
    // From here until the result arrives the handle both marks the program as busy and lets
    // cancelCaptureJobs() stop the work.
    frontShot_ = platform::TaskHandle(token);
    takeFrontWindow(token);
}

namespace {

// GTK's focus animations run for 200 ms (GTK 3) to 320 ms (GTK 4) after the focus comes back.
constexpr std::chrono::milliseconds frontRedrawTime{500};
// A key held longer is not waited for: the picture shows the screen as it is then.
constexpr std::chrono::milliseconds frontKeysLimit{2000};

} // namespace

void AppController::captureFrontFromShortcut()
{
    assertMain();
    if (!mayCaptureFront())
        return;
    // While the shortcut's key is down our key grab holds the keyboard, and the application in
    // front draws itself as it does without the focus (no text cursor, a hollow terminal cursor).
    // The picture waits until the key is let go and the application has drawn itself again. A press
    // that came while an open menu held the keyboard took nothing: the picture is taken at once,
    // before the menu can react to anything.
    platform::CancelToken token;
    frontShot_ = platform::TaskHandle(token);
    const QPointer<AppController> self(this);
    // Shared by all copies of `take`, which is held by the limit timer, the release callback and
    // perhaps the redraw timer. Whichever comes first takes the picture and the others find the
    // flag set.
    auto taken = std::make_shared<bool>(false);
    const auto take = [self, token, taken] {
        if (!self || *taken)
            return;
        *taken = true;
        // Either timer may not exist: the redraw wait is only started after the release of a held
        // key.
        for (const auto& timer : {self->frontRedrawWait_.get(), self->frontKeysLimit_.get()})
            if (timer)
                timer->cancel();
        // Cancelled while waiting: no capture will report back to clear the handle, so it is
        // cleared here. Otherwise the program would stay busy for good.
        if (token.isCancelled()) {
            self->frontShot_.reset();
            return;
        }
        self->takeFrontWindow(token);
    };
    // Runs from the press and is not restarted by the release. A key let go after 150 ms gives the
    // picture at 650 ms; one let go after 1800 ms would give it at 2300 ms, but this limit takes
    // it at 2000 ms.
    frontKeysLimit_ = services_.clock.after(frontKeysLimit, this, take);
    hotkeys_.whenReleased([self, take](bool held) {
        if (!self)
            return;
        if (held)
            self->frontRedrawWait_ = self->services_.clock.after(frontRedrawTime, self, take);
        else
            take();
    });
}

void AppController::takeFrontWindow(const platform::CancelToken& token)
{
    // Called for its effects alone: an older armed paste is dropped and the origin noted, while a
    // picture of the front window is not pasted back.
    preparePasteBack(frontApplication(), false);
    if (notices_.showingUsageNote())
        notices_.hide();
    // The note stays on screen, so it is left out of the picture.
    std::optional<quint32> leaveOut;
    if (notices_.panel() && notices_.panel()->isVisible())
        leaveOut = quint32(notices_.panel()->winId());
    const QPointer<AppController> self(this);
    engine_.captureFrontWindow(leaveOut, token, [self, token](capture::CaptureResult<capture::CapturedFrame> result) {
        if (!self)
            return;
        capture::CaptureSession& s = self->session();
        if (result) {
            // The capture took time, and the user may have opened the list or begun another
            // delivery meanwhile. The newer action wins and this picture is dropped without a
            // note.
            if (!token.isCancelled() && !s.isOpen() && !s.commit() && !s.openingImage())
                s.deliverFrame(*result);
        } else if (!token.isCancelled()) {
            self->showNote(QStringLiteral("Couldn’t capture the front window"), result.error().description(), false,
                           self->chooseWindowButton());
        }
        // Cleared before the usage note is asked for, because a running capture makes the gate
        // refuse it.
        self->frontShot_.reset();
        self->notices_.showUsageNote();
    });
}

// Works in two stages: all displays are frozen into pictures first, and the selection is then made
// on those pictures. `areaShot_` stands for the first stage and `area_` for the second.
void AppController::captureAreaCommand()
{
    assertMain();
    if (busyForScreenCapture())
        return;
    if (!screenPermission_.refresh()) {
        openPickerCommand(true);
        return;
    }
    const std::optional<qint64> front = frontApplication();
    const capture::CaptureSession::ArmPaste arm = preparePasteBack(front, true);
    // Hidden before the freeze, so that a note does not become part of the frozen screens.
    notices_.hide();
    platform::CancelToken token;
    areaShot_ = platform::TaskHandle(token);
    const QPointer<AppController> self(this);
    engine_.freezeDisplays(token, [self, token, front, arm](capture::CaptureResult<std::vector<capture::FrozenDisplay>> result) {
        if (!self)
            return;
        capture::CaptureSession& s = self->session();
        if (result) {
            // The same conditions as at the start, checked again because the freeze finishes later
            // and something else may have begun. Moving the frozen pictures avoids copying whole
            // screens.
            if (!token.isCancelled() && !self->markup_ && !s.isOpen() && !s.commit() && !s.openingImage()
                && !s.repeating())
                self->beginAreaSelection(std::move(*result), front, arm);
        } else if (!token.isCancelled()) {
            self->showNote(QStringLiteral("Couldn’t capture the screen"), result.error().description(), false,
                           self->screenAccessButton());
        }
        // Cleared after the selection has been set up, so that there is no gap between the two
        // stages in which another capture could start.
        self->areaShot_.reset();
        self->notices_.showUsageNote();
    });
}

// Ends the selection whatever its outcome. A picture goes to mark-up or to delivery, and no
// picture means nothing was chosen; the front process and the paste are those remembered from when
// the command began.
void AppController::areaFinished(const std::optional<capture::CapturedFrame>& frame, bool markUp,
                                 std::optional<qint64> front, const capture::CaptureSession::ArmPaste& arm)
{
    // The selector reports from inside itself: it is dropped once it has returned.
    if (area_)
        area_.release()->deleteLater();
    // `area_` is already empty at this point, so what follows does not find the selection still
    // running.
    if (frame) {
        if (markUp)
            openMarkup(*frame, originOf(front), arm, std::nullopt);
        else
            session().deliverFrame(*frame, arm);
    }
    notices_.showUsageNote();
}

void AppController::beginAreaSelection(std::vector<capture::FrozenDisplay> frozen, std::optional<qint64> front,
                                       const capture::CaptureSession::ArmPaste& arm)
{
    const QPointer<AppController> self(this);
    area_ = area::makeAreaSelector(std::move(frozen), services_, engine_,
                                   [self, front, arm](area::AreaSelector::Outcome outcome) {
        if (self)
            self->areaFinished(outcome.captured, outcome.markUp, front, arm);
    });
    // The selector is stored before it begins, so that an outcome reported at once finds it in
    // `area_` and can drop it there. The factory may also give no selector, and then nothing
    // starts.
    if (area_)
        area_->begin();
}

void AppController::concludeArea()
{
    if (area_)
        area_->conclude(area::AreaSelector::Outcome{});
}

// Takes a picture of the window list itself. The list has to stay open until the picture exists,
// and is closed only when that has succeeded; a failure leaves it open with a passing note.
void AppController::capturePickerPanel()
{
    assertMain();
    capture::CaptureSession& s = session();
    if (panelShot_ || !s.isOpen() || s.commit() || s.openingImage())
        return;
    const std::optional<picker::WindowPicker::PanelArea> where = picker().panelArea();
    if (!where)
        return;
    // Taken while the session is still open, as it is closed before the picture is delivered.
    const capture::CaptureSession::ArmPaste arm = s.preparePickerCopy();
    platform::CancelToken token;
    panelShot_ = platform::TaskHandle(token);
    const QPointer<AppController> self(this);
    engine_.captureRegion(where->displayID, where->rect, pickerPanelSource(), 18, token,
                          [self, token, where = *where, arm](capture::CaptureResult<capture::CapturedFrame> result) {
        if (!self)
            return;
        capture::CaptureSession& s = self->session();
        if (result) {
            // The area is compared with the one asked for. If the list moved, changed size or went
            // to another display meanwhile, the picture may show something else and is dropped.
            const std::optional<picker::WindowPicker::PanelArea> now = self->picker().panelArea();
            if (!token.isCancelled() && s.isOpen() && !s.commit() && !s.openingImage() && now
                && now->displayID == where.displayID && now->rect == where.rect) {
                // Cleared before the session closes, because sessionDismissed() would cancel a
                // handle that is still set. Closing comes before delivery so that the picture is
                // not delivered into an open list.
                self->panelShot_.reset();
                s.close();
                s.deliverFrame(*result, arm);
            }
        } else if (!token.isCancelled()) {
            self->showNote(QStringLiteral("Couldn’t capture the list"), result.error().description(), true);
        }
        self->panelShot_.reset();
    });
}

// Hands the choice to the system's own picker. It reports back through the callback below, and
// until then `systemPicker_` makes the other commands treat the program as busy.
void AppController::startSystemPicker()
{
    assertMain();
    capture::CaptureSession& s = session();
    // An idle window list gives way: the user asked for the other way of choosing.
    if (s.isOpen() && !s.commit() && !s.openingImage())
        s.close();
    // The list is checked again here: it is still open if it was busy above and could not give
    // way, and then the command is ignored.
    if (markup_ || frontShot_ || areaShot_ || area_ || systemPicker_ || s.isOpen() || s.commit() || s.openingImage())
        return;
    if (windows_.window(WindowPresenter::access))
        closeWindow(WindowPresenter::access);
    notices_.hide();
    // What is chosen in the system's picker is not pasted back, so an earlier armed paste and the
    // remembered origin are both cleared.
    paster_.cancel();
    askedFromOutside_ = false;
    systemPicker_ = std::make_unique<screenaccess::SystemCapturePicker>(services_, engine_);
    const QPointer<AppController> self(this);
    // Presented only after it is stored, so that a report made at once can find and drop it.
    systemPicker_->present([self](screenaccess::SystemCapturePicker::Outcome outcome) {
        if (!self)
            return;
        // The picker reports from inside itself: it goes once that has returned.
        if (self->systemPicker_)
            self->systemPicker_.release()->deleteLater();
        using Picker = screenaccess::SystemCapturePicker;
        // A picture is delivered and a failure is shown; a cancelled choice needs neither, and
        // just lets the usage note return.
        if (auto* captured = std::get_if<Picker::Captured>(&outcome))
            self->session().deliverFrame(captured->frame);
        else if (auto* failed = std::get_if<Picker::Failed>(&outcome))
            self->showNote(QStringLiteral("Couldn’t capture the selection"), failed->error.description(), false,
                           self->screenAccessButton());
        self->notices_.showUsageNote();
    });
}

bool AppController::systemPickerRunning() const
{
    return bool(systemPicker_);
}

void AppController::finishSystemPicker()
{
    if (systemPicker_)
        systemPicker_->finish(screenaccess::SystemCapturePicker::Cancelled{});
}

// Clears what an open window list leaves behind: a picture being taken of it, the invoking process
// set by openPickerCommand(), and the list's window if one was made.
void AppController::sessionDismissed()
{
    if (panelShot_)
        panelShot_->cancel();
    engine_.setInvokingPID(std::nullopt);
    if (picker_)
        picker_->dismiss();
    const QPointer<AppController> self(this);
    // Left to the next turn of the event loop. By then the session has finished closing, and a
    // capture that is delivered right after it, as in capturePickerPanel(), counts as busy and
    // keeps the note back.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->notices_.showUsageNote();
    });
}

// Cancelling only marks the two shots; their handles are cleared when their callbacks run. The
// picture of the window list is not handled here, since it is cancelled when the session is
// dismissed.
void AppController::cancelCaptureJobs()
{
    if (frontShot_)
        frontShot_->cancel();
    if (areaShot_)
        areaShot_->cancel();
    concludeArea();
    finishSystemPicker();
}

std::shared_ptr<NoticeButton> AppController::chooseWindowButton()
{
    const QPointer<AppController> self(this);
    return std::make_shared<NoticeButton>(QStringLiteral("Choose Window…"), [self] {
        if (self)
            self->openPickerCommand(true);
    });
}

std::shared_ptr<NoticeButton> AppController::screenAccessButton()
{
    const QPointer<AppController> self(this);
    return std::make_shared<NoticeButton>(QStringLiteral("Screen Access…"), [self] {
        if (self)
            self->showScreenAccess();
    });
}

void AppController::showNote(const QString& title, const QString& detail, bool transient,
                             std::shared_ptr<NoticeButton> button)
{
    NoticeView view;
    view.title = title;
    view.detail = detail;
    view.button = std::move(button);
    // Each note gets its own way to be dismissed, including those that do not pass by themselves.
    view.dismiss = notices_.dismissAction();
    notices_.show(view, transient);
}

// Mark-up commands.

void AppController::markUpLastCapture(const LastCapture& last)
{
    assertMain();
    if (markup_)
        return;
    capture::CaptureSession& s = session();
    if (s.commit() || s.openingImage() || s.repeating())
        return;
    // An open list is closed only after the checks above, so a refused command leaves it as it
    // was.
    if (s.isOpen())
        s.close();
    const std::optional<qint64> front = frontApplication();
    const capture::CaptureSession::ArmPaste arm = preparePasteBack(front, true);
    // The revision of the last capture goes along; pictures straight from an area selection or the
    // window list pass none.
    openMarkup(last.frame, originOf(front), arm, last.revision);
}

void AppController::markUpImageCommand()
{
    assertMain();
    if (markup_) {
        raiseMarkup();
        return;
    }
    capture::CaptureSession& s = session();
    if (s.commit() || s.openingImage() || s.repeating() || areaShot_ || area_ || frontShot_ || systemPickerRunning())
        return;
    // Read before the file dialog opens, since the dialog would put our own process in front.
    const std::optional<qint64> front = frontApplication();
    const capture::CaptureSession::ArmPaste arm = preparePasteBack(front, true);
    // No file yet: openInMarkup() asks for one when the session calls for it.
    openInMarkup(std::nullopt, 0, originOf(front), arm);
}

// Serves both a file handed over from outside and the menu command, which passes no file. When
// something else is running it names the picture in a note and gives up; the request is not
// queued, so the user has to open it again.
void AppController::openInMarkup(const std::optional<QUrl>& url, int waiting, std::optional<qint64> origin,
                                 const capture::CaptureSession::ArmPaste& arm)
{
    assertMain();
    // Only the file's name appears in notes: "/tmp/shots/a.png" becomes "a.png".
    const QString name = url ? QFileInfo(url->toLocalFile()).fileName() : QStringLiteral("the picture");
    capture::CaptureSession& s = session();
    if (markup_) {
        raiseMarkup();
        showNote(QStringLiteral("Finish this picture first"),
                 QStringLiteral("Copy or cancel it, then open %1 again.").arg(name), true);
        return;
    }
    if (frontShot_ || areaShot_ || area_ || systemPickerRunning() || s.commit() || s.openingImage() || s.repeating()) {
        showNote(QStringLiteral("A capture is finishing"), QStringLiteral("Open %1 again in a moment.").arg(name), true);
        return;
    }
    if (s.isOpen())
        s.close();
    // A file from outside must not be pasted anywhere, so an earlier armed paste goes. The menu
    // command has already done this in preparePasteBack().
    if (url) {
        paster_.cancel();
        askedFromOutside_ = false;
    }
    const QPointer<AppController> self(this);
    s.openImage(
        arm,
        [self, url]() -> std::optional<QUrl> {
            // A known file needs nothing from the controller, so it is returned before the check
            // for one that is gone.
            if (url)
                return url;
            if (!self)
                return std::nullopt;
            // A chooser that was handed in replaces the dialog, which lets a caller supply the
            // picture without any window.
            return self->chooseImageToMarkUp ? self->chooseImageToMarkUp() : self->choosePicture();
        },
        capture::CaptureSession::standardImageLoader(),
        [self, origin, waiting](const QUrl& chosen, const capture::CaptureSession::LoadResult& result,
                                const capture::CaptureSession::ArmPaste& armed) {
            if (self)
                self->openFileForMarkup(chosen, result, armed, origin, waiting);
        });
}

// What the mark-up window's result needs later, kept together in one shared object that lives as
// long as the window's callback. The session is held weakly, so the context does not keep it
// alive.
struct AppController::MarkupContext {
    QPointer<capture::CaptureSession> session;
    std::shared_ptr<bool> delivered = std::make_shared<bool>(false);
    capture::CaptureSource source;
    std::optional<capture::CaptureRevision> revision;
    capture::CaptureSession::ArmPaste arm;
};

// Opens the single mark-up window for a picture and does nothing when there is one already. While
// `markup_` is set, the capture commands refuse to start or raise this window instead.
void AppController::openMarkup(const capture::CapturedFrame& frame, std::optional<qint64> origin,
                               const capture::CaptureSession::ArmPaste& arm,
                               const std::optional<capture::CaptureRevision>& revision)
{
    assertMain();
    if (markup_)
        return;
    // Filled completely before the window is made, because the window's callback holds it and
    // reads it when the user finishes.
    auto context = std::make_shared<MarkupContext>();
    context->session = &session();
    context->source = frame.source;
    context->revision = revision;
    context->arm = arm;
    notices_.hide();
    const QString destination = picker().destinationText();
    const QPointer<AppController> self(this);
    markup_ = std::make_unique<MarkupWindow>(services_, frame, destination, session().numberTrail(), origin,
                                             [self, context](std::optional<capture::CapturedFrame> result) {
        if (self)
            self->markupFinished(result, context);
    });
    // Set before show(), so that the window can return the focus to the application it came from
    // however soon it closes.
    markup_->handBack = [self](qint64 processID) {
        if (self)
            self->services_.panelWindows.handBack(processID);
    };
    // Closing the markup window with the menu's key is its Cancel.
    windows_.installMenuKeys(markup_->panel(), [markup = QPointer<MarkupWindow>(markup_.get())] {
        if (markup)
            markup->cancel();
    });
    markup_->show();
}

// Moves the process to return to from the list to the mark-up window. The exchange leaves the list
// with none, so the focus is not handed back from both.
void AppController::markupFromPicker(const capture::CapturedFrame& frame, const capture::CaptureSession::ArmPaste& arm)
{
    std::optional<qint64> origin;
    if (picker_)
        origin = std::exchange(picker_->returnTo, std::nullopt);
    openMarkup(frame, origin, arm, std::nullopt);
}

// `markup_` is empty as soon as this returns, so a new mark-up can open at once although the old
// window is destroyed later, by the event loop.
void AppController::dropMarkup()
{
    // The window may be inside its own callback: it goes once that has returned.
    if (markup_)
        markup_.release()->deleteLater();
}

} // namespace shell
