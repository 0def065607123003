// What each capture command does while another capture runs, where it arms paste-back, and where its
// picture goes.

#include "shell/CaptureCommands.h"

#include "area/AreaScreens.h"
#include "area/AreaSelector.h"
#include "platform/Trace.h"
#include "screenaccess/SystemCapturePicker.h"
#include "shell/FrontRedrawWait.h"
#include "shell/MarkupCommands.h"
#include "shell/ShellParts.h"
#include "shell/WindowCommands.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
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
    // The largest rank there is, so no listed window can have a higher one.
    source.stackingRank = std::numeric_limits<std::int64_t>::max();
    // This flag also makes repeatCaptureCommand open the window list instead of repeating, should
    // this picture become the last source.
    source.systemSelected = true;
    return source;
}

} // namespace

CaptureCommands::CaptureCommands(ShellParts& parts, MarkupCommands& markups, WindowCommands& windows, QObject* parent)
    : QObject(parent), parts_(parts), markups_(markups), windows_(windows)
{
}

CaptureCommands::~CaptureCommands() = default;

// Only the chooser needs the time of the key event, which goes on to the picker and its search
// field. The front window takes the waiting path here, because the shortcut's keys are still held
// down.
void CaptureCommands::handleHotKey(prefs::HotKeys::Action action, quint32 eventTime)
{
    assertMainThread();
    switch (action) {
    case prefs::HotKeys::Action::chooser: openPickerCommand(true, eventTime); break;
    case prefs::HotKeys::Action::repeatCapture: repeatCaptureCommand(); break;
    case prefs::HotKeys::Action::captureFront: captureFrontFromShortcut(); break;
    case prefs::HotKeys::Action::captureArea: captureAreaCommand(); break;
    }
}

// A member that is set means that kind of capture is under way, so each way out of a capture has
// to clear its own, or later commands stay refused. panelShot_ is left out, since it runs while
// the session is open.
bool CaptureCommands::screenCaptureRunning() const
{
    return frontShot_ || areaShot_ || area_ || systemPicker_;
}

bool CaptureCommands::occupied() const
{
    return markups_.window() || screenCaptureRunning() || parts_.session.isOpen() || parts_.delivery.busy();
}

// Stricter than occupied() by the list's own picture and a running repeat. repeatCaptureCommand
// uses the weaker test, so a repeat asked for during a repeat still reaches the delivery.
bool CaptureCommands::busyForScreenCapture() const
{
    return occupied() || panelShot_ || parts_.delivery.repeating();
}

void CaptureCommands::openPickerCommand(bool pasteBack, quint32 eventTime)
{
    assertMainThread();
    // What is already open comes to the front instead of a second picker: first the markup window,
    // then an open session. Any other running capture makes the command do nothing.
    if (markups_.window()) {
        markups_.raise();
        return;
    }
    capture::CaptureSession& s = parts_.session;
    if (s.isOpen()) {
        parts_.picker->updateLevel();
        parts_.picker->focusSearch(eventTime);
        return;
    }
    if (screenCaptureRunning() || parts_.delivery.repeating() || parts_.delivery.busy())
        return;
    parts_.notes.hide();
    platform::Trace::Interval ready(parts_.services.trace, platform::Trace::Category::Interaction,
                                    platform::signposts::shortcutToReadySearch);
    // Read before the picker appears, while the user's application is still in front. Paste-back,
    // the catalogue and the picker all get this same value; sessionDismissed clears the
    // catalogue's again.
    const std::optional<qint64> front = parts_.origin.front();
    const capture::CaptureDelivery::ArmPaste arm = parts_.origin.begin(front, pasteBack);
    parts_.engine.catalogue().setInvokingPID(front);
    const QPointer<CaptureCommands> self(this);
    s.open(
        [self, front, eventTime] {
            // The picker forgets our own process itself.
            if (self)
                self->parts_.picker->show(front, eventTime);
        },
        arm);
    ready.end();
}

void CaptureCommands::repeatCaptureCommand()
{
    assertMainThread();
    capture::CaptureDelivery& d = parts_.delivery;
    if (occupied())
        return;
    if (!parts_.screenPermission.refresh()) {
        openPickerCommand(true);
        return;
    }
    if (!d.record().lastSource()) {
        parts_.showNote(QStringLiteral("Choose a window first"), {}, false, chooseWindowButton());
        return;
    }
    // A source the user picked through the system isn't taken again unasked: the window list opens
    // for a new choice.
    if (d.record().lastSource()->systemSelected) {
        openPickerCommand(true);
        return;
    }
    d.repeatLastCapture(parts_.origin.begin(parts_.origin.front(), true));
    // Hidden only once the repeat has really begun; if it didn't start, the usage note stays where
    // it is.
    if (d.repeating() && parts_.notes.showingUsageNote())
        parts_.notes.hide();
}

// The gate for both ways of capturing the front window. Without screen permission it opens the
// picker and returns false, so the caller stops. Paste-back is off for that picker, as it is for
// front captures themselves.
bool CaptureCommands::mayCaptureFront()
{
    if (busyForScreenCapture())
        return false;
    if (!parts_.screenPermission.refresh()) {
        openPickerCommand(false);
        return false;
    }
    return true;
}

void CaptureCommands::captureFrontCommand()
{
    assertMainThread();
    if (!mayCaptureFront())
        return;
    platform::CancelToken token;
    // The handle is set before the work starts, so a second command is refused from here on and
    // cancelAll can reach the token.
    frontShot_ = platform::TaskHandle(token);
    takeFrontWindow(token);
}

// The front window's picture taken ahead, from the start of a moment without drawing that may end
// the wait: once the wait has ended, a picture taken then that is the same to the byte is delivered
// with the encoding and the file already made of this one.
struct CaptureCommands::Ahead {
    // Separate from the command's own token, so this one picture can be given up while the capture
    // goes on.
    platform::CancelToken token;
    std::shared_ptr<capture::CaptureDelivery::Prepared> prepared; // once the picture is there
    bool running = true;                                          // until its encoding and file are made
};

// Two things run side by side: frontWait_ waits for the window to redraw, and the release of the
// keys starts the listing. takeWhenBoth goes on once both are done, and takeAhead uses quiet
// moments in between to prepare a picture early. The callbacks share their progress through one
// Pending.
void CaptureCommands::captureFrontFromShortcut()
{
    assertMainThread();
    if (!mayCaptureFront())
        return;
    // Not while our key grab holds the keyboard: the picture waits until the application in front
    // has it back and has drawn itself with it. Meanwhile the windows are listed as they stand when
    // the key is let go.
    platform::CancelToken token;
    // Set at the key press, so pressing the shortcut again during the wait is refused.
    frontShot_ = platform::TaskHandle(token);
    // The picture's memory is made ready while the wait runs: for the picture taken ahead and the one
    // it is compared with.
    parts_.services.screen.prepareForScreenshots(2);
    // listing says the listing was started and is never set back, so it starts once. listed is
    // filled when the answer comes, and that answer may be an error.
    struct Pending {
        bool waited = false;
        bool listing = false;
        std::optional<capture::CaptureResult<capture::FrontWindowCapture::ListingResult>> listed;
        bool quiet = false; // the window has drawn nothing since a moment without drawing began
        std::shared_ptr<Ahead> ahead;
    };
    auto pending = std::make_shared<Pending>();
    const QPointer<CaptureCommands> self(this);
    // Called at the end of the wait and again when the listing answers; whichever comes second
    // gets through. If the listing answers after 90 ms and the wait ends after 120 ms, the call at
    // 90 returns at once and the one at 120 takes the picture.
    const auto takeWhenBoth = [self, token, pending] {
        if (!self || !pending->waited || !pending->listed)
            return;
        // A cancelled capture must clear frontShot_ here, as no picture will follow to do it, and
        // the commands would stay busy.
        if (token.isCancelled()) {
            if (pending->ahead)
                pending->ahead->token.cancel();
            pending->ahead.reset();
            self->frontShot_.reset();
            return;
        }
        // The exchange empties pending->ahead, so drawing noticed after this can no longer cancel
        // the picture that was handed on.
        self->takeFrontWindow(token, std::move(*pending->listed), std::exchange(pending->ahead, nullptr));
    };
    // One picture ahead at a time: one begun before the window drew again ends first.
    const auto takeAhead = std::make_shared<std::function<void()>>();
    *takeAhead = [self, token, weak = std::weak_ptr(pending), again = std::weak_ptr(takeAhead)] {
        // Both pointers are weak because this function is stored in takeAhead itself: a strong one
        // would make it hold itself and never be freed. It begins only in a quiet moment, with a
        // successful listing, before the wait ends and with no other picture running.
        const std::shared_ptr<Pending> p = weak.lock();
        if (!self || !p || token.isCancelled() || p->waited || !p->quiet || !p->listed || !*p->listed
            || (p->ahead && p->ahead->running))
            return;
        auto ahead = std::make_shared<Ahead>();
        p->ahead = ahead;
        // Held by the work it waits for, so it holds the picture taken ahead weakly: a work whose
        // answer never runs (the program ends meanwhile) would keep both, and the file, for ever.
        const auto ended = [weakAhead = std::weak_ptr(ahead), again] {
            const std::shared_ptr<Ahead> ahead = weakAhead.lock();
            if (!ahead)
                return;
            // A new quiet moment may have come while this picture, already cancelled by drawing,
            // was still running, and takeAhead refused it then. Now that the place is free, it is
            // asked again.
            ahead->running = false;
            if (const auto next = again.lock(); next && ahead->token.isCancelled())
                (*next)();
        };
        // The listing is passed on but stays in pending, since the final picture needs it too.
        self->parts_.engine.frontWindow().captureListedFrontWindow(
            **p->listed, self->noteLeftOut(), ahead->token,
            [self, token, ahead, ended](capture::CaptureResult<capture::CapturedFrame> result) {
                // Even a failed or unwanted picture goes through ended(), or running would stay
                // true and block each later one.
                if (!self || !result || ahead->token.isCancelled() || token.isCancelled())
                    return ended();
                ahead->prepared = self->parts_.delivery.prepare(*result);
                self->parts_.delivery.whenPrepared(ahead->prepared, ended);
            });
    };
    const auto list = [self, token, pending, takeWhenBoth, takeAhead] {
        if (!self || pending->listing || token.isCancelled())
            return;
        // Set before the request, as both the key release and the end of the wait call this; the
        // second call then does nothing.
        pending->listing = true;
        self->parts_.engine.frontWindow().listFrontWindow(
            token, [pending, takeWhenBoth,
                    takeAhead](capture::CaptureResult<capture::FrontWindowCapture::ListingResult> listed) {
                // The order counts: takeAhead reads the stored listing, while takeWhenBoth may
                // move it out.
                pending->listed = std::move(listed);
                (*takeAhead)();
                takeWhenBoth();
            });
    };
    frontWait_ = std::make_unique<FrontRedrawWait>(parts_.hotkeys, parts_.services.clock,
                                                   [self, pending, list, takeWhenBoth] {
                                                       // From here on takeAhead begins nothing more; the
                                                       // final picture is due.
                                                       pending->waited = true;
                                                       // Held past the wait's limit: the listing starts now.
                                                       list();
                                                       // list() starts nothing once the token is cancelled,
                                                       // so no answer would ever come to clear the handle.
                                                       // It is cleared here instead.
                                                       if (self && !pending->listing)
                                                           self->frontShot_.reset();
                                                       takeWhenBoth();
                                                   });
    frontWait_->quietBegins = [pending, takeAhead] {
        pending->quiet = true;
        (*takeAhead)();
    };
    // What was taken ahead may not show this drawing.
    frontWait_->drew = [pending] {
        // Only the picture is dropped, not the Ahead itself: its running flag still holds back the
        // next one until this work has ended.
        pending->quiet = false;
        if (pending->ahead) {
            pending->ahead->token.cancel();
            pending->ahead->prepared.reset();
        }
    };
    // Letting go of the keys starts just the listing; the picture still waits for frontWait_.
    parts_.hotkeys.whenReleased([list](bool) { list(); });
}

std::optional<quint32> CaptureCommands::noteLeftOut() const
{
    // The note stays on screen, so it is left out of the picture.
    const NotePanel& notes = parts_.notes;
    if (notes.panel() && notes.panel()->isVisible())
        return quint32(notes.panel()->winId());
    return std::nullopt;
}

void CaptureCommands::takeFrontWindow(
    const platform::CancelToken& token,
    std::optional<capture::CaptureResult<capture::FrontWindowCapture::ListingResult>> listing,
    std::shared_ptr<Ahead> ahead)
{
    // Begun without paste-back, and the returned arm isn't used: frontWindowTaken delivers with an
    // empty one.
    parts_.origin.begin(parts_.origin.front(), false);
    NotePanel& notes = parts_.notes;
    // Hidden before noteLeftOut() is asked, so that only a note which stays on screen is named as
    // left out.
    if (notes.showingUsageNote())
        notes.hide();
    const std::optional<quint32> leaveOut = noteLeftOut();
    const QPointer<CaptureCommands> self(this);
    // The closure owns the Ahead, which keeps the plain pointer given to frontWindowTaken valid
    // for that call.
    auto taken = [self, token, ahead = std::move(ahead)](capture::CaptureResult<capture::CapturedFrame> result) {
        if (self)
            self->frontWindowTaken(token, result, ahead.get());
    };
    capture::FrontWindowCapture& front = parts_.engine.frontWindow();
    // No listing is the menu-like path of captureFrontCommand, where the engine finds the window
    // itself. A failed listing goes straight to the same handler as a failed picture, so both get
    // the same note and cleanup.
    if (!listing)
        front.captureFrontWindow(leaveOut, token, std::move(taken));
    else if (!*listing)
        taken(platform::unexpected(listing->error()));
    else
        front.captureListedFrontWindow(**listing, leaveOut, token, std::move(taken));
}

void CaptureCommands::frontWindowTaken(const platform::CancelToken& token,
                                       const capture::CaptureResult<capture::CapturedFrame>& result, Ahead* ahead)
{
    if (ahead) // a picture it has not taken yet is not wanted any more
        ahead->token.cancel();
    if (result) {
        // The picture arrives later, so the state is checked again. If a session was opened or a
        // delivery began meanwhile, it is dropped without a note.
        if (!token.isCancelled() && !parts_.session.isOpen() && !parts_.delivery.busy())
            parts_.delivery.deliverFrame(*result, {}, ahead ? ahead->prepared : nullptr);
    } else if (!token.isCancelled()) {
        parts_.showNote(QStringLiteral("Couldn’t capture the front window"), result.error().description(), false,
                        chooseWindowButton());
    }
    // Reached after success, failure and cancelling alike, so the commands are free again each
    // time.
    frontShot_.reset();
    parts_.notes.showUsageNote();
}

void CaptureCommands::captureAreaCommand()
{
    assertMainThread();
    if (busyForScreenCapture())
        return;
    if (!parts_.screenPermission.refresh()) {
        openPickerCommand(true);
        return;
    }
    // The application in front is noted before the selector covers the screen, and paste-back is
    // armed for it now.
    const std::optional<qint64> front = parts_.origin.front();
    const capture::CaptureDelivery::ArmPaste arm = parts_.origin.begin(front, true);
    // Hidden before the displays are frozen, as this capture has no window to leave out.
    parts_.notes.hide();
    platform::CancelToken token;
    areaShot_ = platform::TaskHandle(token);
    const QPointer<CaptureCommands> self(this);
    parts_.engine.freezeDisplays(
        token, [self, token, front, arm](capture::CaptureResult<std::vector<capture::FrozenDisplay>> result) {
            if (!self)
                return;
            ShellParts& parts = self->parts_;
            if (result) {
                // Other work may have begun while the displays were being frozen; the selector
                // then isn't shown and the frozen images are dropped.
                if (!token.isCancelled() && !self->markups_.window() && !parts.session.isOpen()
                    && !parts.delivery.busy() && !parts.delivery.repeating())
                    self->beginAreaSelection(std::move(*result), front, arm);
            } else if (!token.isCancelled()) {
                parts.showNote(QStringLiteral("Couldn’t capture the screen"), result.error().description(), false,
                               self->screenAccessButton());
            }
            // Cleared only after beginAreaSelection has set area_, so there is no gap in which
            // screenCaptureRunning() says no.
            self->areaShot_.reset();
            parts.notes.showUsageNote();
        });
}

void CaptureCommands::beginAreaSelection(std::vector<capture::FrozenDisplay> frozen, std::optional<qint64> front,
                                         const capture::CaptureDelivery::ArmPaste& arm)
{
    const QPointer<CaptureCommands> self(this);
    area_ = area::makeAreaSelector(std::move(frozen), parts_.services, parts_.engine,
                                   [self, front, arm](area::AreaSelector::Outcome outcome) {
                                       if (self)
                                           self->areaFinished(outcome.captured, outcome.markUp, front, arm);
                                   });
    // The factory may return nothing; area_ then stays empty and the commands aren't blocked.
    if (area_)
        area_->begin();
}

void CaptureCommands::areaFinished(const std::optional<capture::CapturedFrame>& frame, bool markUp,
                                   std::optional<qint64> front, const capture::CaptureDelivery::ArmPaste& arm)
{
    // The selector reports from inside itself: it is dropped once it has returned.
    if (area_)
        area_.release()->deleteLater();
    // Without a frame only the usage note comes back. With one, the arm goes along either to the
    // markup window or straight to the delivery, never to both.
    if (frame) {
        if (markUp)
            markups_.openMarkup(*frame, parts_.origin.originOf(front), arm, std::nullopt);
        else
            parts_.delivery.deliverFrame(*frame, arm);
    }
    parts_.notes.showUsageNote();
}

void CaptureCommands::concludeArea()
{
    if (area_)
        area_->conclude(area::AreaSelector::Outcome{});
}

// Covers both stages: a freeze still running, whose callback drops its result once the token is
// cancelled, and a selector already on screen.
void CaptureCommands::endAreaSelection()
{
    if (areaShot_)
        areaShot_->cancel();
    concludeArea();
}

void CaptureCommands::capturePickerPanel()
{
    assertMainThread();
    capture::CaptureSession& s = parts_.session;
    if (panelShot_ || !s.isOpen() || parts_.delivery.busy())
        return;
    const std::optional<picker::WindowPicker::PanelArea> where = parts_.picker->panelArea();
    if (!where)
        return;
    // Taken from the session while it is open, because the session is closed before the picture is
    // delivered.
    const capture::CaptureDelivery::ArmPaste arm = s.arm();
    platform::CancelToken token;
    panelShot_ = platform::TaskHandle(token);
    const QPointer<CaptureCommands> self(this);
    parts_.engine.captureRegion(
        where->displayID, where->rect, pickerPanelSource(), 18, token,
        [self, token, where = *where, arm](capture::CaptureResult<capture::CapturedFrame> result) {
            if (!self)
                return;
            ShellParts& parts = self->parts_;
            if (result) {
                // The list must still be on the same display with the same rectangle as when the
                // picture was asked for. If it moved by even 1 pixel, the picture is dropped
                // without a note.
                const std::optional<picker::WindowPicker::PanelArea> now = parts.picker->panelArea();
                if (!token.isCancelled() && parts.session.isOpen() && !parts.delivery.busy() && now
                    && now->displayID == where.displayID && now->rect == where.rect) {
                    // Cleared before the session closes, because sessionDismissed cancels whatever
                    // panelShot_ still holds.
                    self->panelShot_.reset();
                    parts.session.close();
                    parts.delivery.deliverFrame(*result, arm);
                }
            } else if (!token.isCancelled()) {
                parts.showNote(QStringLiteral("Couldn’t capture the list"), result.error().description(), true);
            }
            self->panelShot_.reset();
        });
}

void CaptureCommands::startSystemPicker()
{
    assertMainThread();
    capture::CaptureSession& s = parts_.session;
    // An idle window list gives way: the user asked for the other way of choosing.
    if (s.isOpen() && !parts_.delivery.busy())
        s.close();
    if (occupied())
        return;
    if (parts_.windows.window(WindowPresenter::access))
        parts_.windows.close(WindowPresenter::access);
    parts_.notes.hide();
    // There is no application to paste back into, and the frame is delivered below without an arm.
    parts_.origin.beginFromNowhere();
    systemPicker_ = std::make_unique<screenaccess::SystemCapturePicker>(parts_.services, parts_.engine);
    const QPointer<CaptureCommands> self(this);
    systemPicker_->present([self](screenaccess::SystemCapturePicker::Outcome outcome) {
        if (!self)
            return;
        // The picker reports from inside itself: it goes once that has returned.
        if (self->systemPicker_)
            self->systemPicker_.release()->deleteLater();
        using Picker = screenaccess::SystemCapturePicker;
        // A cancelled choice matches neither branch, so it only brings the usage note back.
        if (auto* captured = std::get_if<Picker::Captured>(&outcome))
            self->parts_.delivery.deliverFrame(captured->frame);
        else if (auto* failed = std::get_if<Picker::Failed>(&outcome))
            self->parts_.showNote(QStringLiteral("Couldn’t capture the selection"), failed->error.description(), false,
                                  self->screenAccessButton());
        self->parts_.notes.showUsageNote();
    });
}

void CaptureCommands::sessionDismissed()
{
    // A picture of the list makes no sense once the list goes away, so its token is cancelled.
    if (panelShot_)
        panelShot_->cancel();
    parts_.engine.catalogue().setInvokingPID(std::nullopt);
    parts_.picker->dismiss();
    // Put off to the next turn of the event loop, so that whoever closed the session can start its
    // next step first. With this object as context, the call is dropped if the object is gone.
    QTimer::singleShot(0, this, [this] { parts_.notes.showUsageNote(); });
}

// Cancelling only asks the running work to stop; the callbacks clear the front and area handles
// when they report. The picture of the list isn't handled here but in sessionDismissed.
void CaptureCommands::cancelAll()
{
    if (frontShot_)
        frontShot_->cancel();
    endAreaSelection();
    if (systemPicker_)
        systemPicker_->finish(screenaccess::SystemCapturePicker::Cancelled{});
}

std::shared_ptr<NoteButton> CaptureCommands::chooseWindowButton()
{
    const QPointer<CaptureCommands> self(this);
    return std::make_shared<NoteButton>(QStringLiteral("Choose Window…"), [self] {
        if (self)
            self->openPickerCommand(true);
    });
}

std::shared_ptr<NoteButton> CaptureCommands::screenAccessButton()
{
    // Guards the window commands rather than this object, as they are all the button needs when it
    // is pressed.
    const QPointer<WindowCommands> windows(&windows_);
    return std::make_shared<NoteButton>(QStringLiteral("Screen Access…"), [windows] {
        if (windows)
            windows->showScreenAccess();
    });
}

} // namespace shell
