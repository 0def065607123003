/*
 * Runs the picker from opening to commit: a catalogue read leads to a selection, the selection to
 * a delayed screenshot, and the screenshot to a preview or a delivery. Answers arrive later
 * through callbacks, so each carries the version it was asked under and is dropped when that
 * version has passed. One preview screenshot runs at a time, and a request made meanwhile waits in
 * requested_. Accepting reuses a finished preview or lets the next matching screenshot serve the
 * commit.
 */
#include "capture/CaptureSession.h"

#include "capture/CaptureProviding.h"
#include "capture/CaptureTrace.h"
#include "capture/ScreenRecordingPermission.h"

#include <QPointer>

namespace capture {

CaptureSession::CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission,
                               CaptureDelivery& delivery, platform::Clock::Duration delay, platform::Clock& clock,
                               platform::Trace& trace, QObject* parent)
    : QObject(parent), permission_(permission), engine_(engine), delivery_(delivery), delay_(delay), clock_(clock),
      trace_(trace)
{
    delivery_.setPicker(this);
}

CaptureSession::~CaptureSession()
{
    // Takes back the pointer given in the constructor, so the delivery does not keep one to a
    // destroyed picker.
    delivery_.setPicker(nullptr);
}

void CaptureSession::missingAccess()
{
    // A closed picker has no list in which to show the notice, so the whole session is ended
    // instead, including the delivery.
    if (isOpen_)
        showScreenAccessNeeded();
    else
        close();
}

void CaptureSession::open(const std::function<void()>& present, ArmPaste arm)
{
    if (isOpen_ || delivery_.repeating() || busy())
        return;
    // A new version for each opening keeps a read begun in an earlier one from filling this list.
    sessionVersion_ = QUuid::createUuid();
    isOpen_ = true;
    arm_ = std::move(arm);
    catalogue_.open();
    selected_.reset();
    preview_ = Preview{};
    if (present)
        present();
    refreshCatalogue(CatalogueReason::opening);
}

void CaptureSession::close()
{
    if (catalogueTask_)
        catalogueTask_->cancel();
    catalogueTask_.reset();
    debounce_.reset();
    sessionVersion_ = QUuid::createUuid();
    delivery_.abandon();
    // A screenshot under way is not cancelled. Its answer fails the version test in
    // previewArrived, and previewRunning_ stays set until then, even across a reopening.
    selectionVersion_ = QUuid::createUuid();
    requested_ = false;
    markup_ = false;
    selected_.reset();
    catalogue_.clearSources();
    preview_ = Preview{};
    isOpen_ = false;
    arm_ = {};
    onDismiss();
    onChange();
}

void CaptureSession::refreshCatalogue(CatalogueReason reason)
{
    if (!isOpen_ || busy() || (catalogue_.loading() && catalogueTask_))
        return;
    const QUuid session = sessionVersion_;
    // A retry skips these tests and goes straight to the read.
    if (reason != CatalogueReason::retry) {
        // Opening reads the catalogue even when the quick test says no: the read itself is the test.
        const bool access = permission_.refresh();
        const bool missing = permission_.catalogResult() == false || permission_.waitingForSystemGrant()
                             || (reason == CatalogueReason::sourcesChanged && !access);
        if (missing) {
            showScreenAccessNeeded();
            return;
        }
    }
    catalogue_.startRead();
    onChange();

    auto interval = beginCaptureInterval(trace_, platform::signposts::sourceCatalogue);
    platform::CancelToken token;
    catalogueTask_ = platform::TaskHandle(token);
    // The session may be destroyed before the answer comes, hence the QPointer; the trace interval
    // is ended either way.
    engine_.listSources(
        token, [self = QPointer(this), session, token, interval](CaptureResult<std::vector<CaptureSource>> result) {
            interval->end();
            if (self)
                self->catalogueArrived(session, token, result);
        });
}

void CaptureSession::catalogueArrived(const QUuid& session, const platform::CancelToken& token,
                                      const CaptureResult<std::vector<CaptureSource>>& result)
{
    if (token.isCancelled() || !isOpen_ || sessionVersion_ != session)
        return;
    if (busy()) {
        // The read has ended and only its answer is dropped: left loading, this session would refuse
        // every later read once the capture under way failed.
        catalogue_.readDropped();
        onChange();
        return;
    }
    if (!result) {
        if (result.error().isUserDeclined()) {
            permission_.catalogueDeclined();
            showScreenAccessNeeded();
            return;
        }
        catalogue_.readFailed(result.error().description());
        select(std::nullopt, true);
        return;
    }
    permission_.catalogueConfirmed();
    const std::optional<QString> keptID = selected_ ? std::optional(selected_->id) : std::nullopt;
    // Forced, because the same window may stay selected and still needs its source replaced and a
    // new preview.
    select(catalogue_.arrived(engine_.orderSources(result.value(), catalogue_.sources()), keptID), true);
}

void CaptureSession::showScreenAccessNeeded()
{
    if (catalogueTask_)
        catalogueTask_->cancel();
    // The commit goes first, since select refuses to act while busy() holds.
    delivery_.dropCommit();
    catalogue_.accessNeeded(permission_.waitingForSystemGrant());
    select(std::nullopt, true);
}

std::vector<CaptureSource> CaptureSession::filteredSources() const
{
    return catalogue_.filtered();
}

void CaptureSession::select(const std::optional<CaptureSource>& source, bool force)
{
    if (!isOpen_ || busy())
        return;
    const bool same = source ? (selected_ && selected_->id == source->id) : !selected_;
    // Choosing the same window again keeps its preview and any pending request; only a redraw is
    // asked for.
    if (!force && same) {
        onChange();
        return;
    }
    // Each new selection drops the timer of the one before. Stepping through three windows faster
    // than delay_ requests a screenshot of the third only.
    debounce_.reset();
    requested_ = false;
    selectionVersion_ = QUuid::createUuid();
    selected_ = source;
    if (source) {
        captureEvent(trace_, platform::signposts::selectionChanged);
        preview_.state = Preview::Loading{};
    } else {
        preview_.state = Preview::Empty{};
    }
    onChange();
    if (!source)
        return;
    const QUuid version = selectionVersion_;
    debounce_ = clock_.after(delay_, this, [this, version] {
        if (isOpen_ && selectionVersion_ == version) {
            requested_ = true;
            requestPreview();
        }
    });
}

void CaptureSession::setQuery(const QString& text)
{
    if (!isOpen_ || busy() || text == catalogue_.query())
        return;
    catalogue_.setQuery(text);
    // Stays empty for an empty query or one without matches, which clears the selection; otherwise
    // the first match is chosen.
    std::optional<CaptureSource> choice;
    if (!text.isEmpty()) {
        const auto shown = filteredSources();
        if (!shown.empty())
            choice = shown.front();
    }
    select(choice);
}

void CaptureSession::moveSelection(int offset)
{
    if (!isOpen_ || busy())
        return;
    if (auto target = catalogue_.step(selected_, offset))
        select(*target);
}

void CaptureSession::requestPreview()
{
    // When a running screenshot blocks this, requested_ stays true, so a later call can still
    // serve the request.
    if (!requested_ || previewRunning_ || delivery_.repeatScreenshotRunning() || !isOpen_ || !selected_)
        return;
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    requested_ = false;
    const QUuid selection = selectionVersion_;
    const CaptureSource source = *selected_;
    previewRunning_ = true;
    auto interval = beginCaptureInterval(trace_, platform::signposts::singleScreenshot);
    // Nothing cancels this token: an outdated picture is dropped on arrival instead.
    engine_.captureSource(source, platform::CancelToken(),
                          [self = QPointer(this), selection, source, interval](CaptureResult<CapturedFrame> result) {
                              interval->end();
                              if (self)
                                  self->previewArrived(selection, source, result);
                          });
}

void CaptureSession::previewArrived(const QUuid& selection, const CaptureSource& source,
                                    const CaptureResult<CapturedFrame>& result)
{
    // Cleared before anything else, because requestPreview refuses to start while it is set.
    previewRunning_ = false;
    // If the selection moves from A to B during A's screenshot, A's answer fails here and B's
    // waiting request is started.
    const bool current = isOpen_ && selectionVersion_ == selection && selected_ && selected_->id == source.id;
    if (!current) {
        // A request that waited for this one starts now.
        requestPreview();
        return;
    }
    if (!result && result.error().isUserDeclined()) {
        permission_.catalogueDeclined();
        showScreenAccessNeeded();
        return;
    }
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    // Accepting during this screenshot set the flag again; this answer serves that request too, so
    // no second screenshot is needed.
    requested_ = false;
    if (!result) {
        delivery_.dropCommit();
        preview_.state = Preview::Failed{result.error().description()};
        onChange();
        return;
    }
    // A commit made while the picture was being taken is delivered directly, without showing the
    // preview.
    if (delivery_.commit()) {
        deliver(result.value());
        return;
    }
    if (delivery_.openingImage())
        return;
    preview_.state = Preview::Frame{result.value()};
    onChange();
    captureEvent(trace_, platform::signposts::previewPresented);
}

void CaptureSession::accept(bool markup)
{
    if (!isOpen_ || busy() || !selected_)
        return;
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    if (preview_.is<Preview::Failed>())
        return;
    // The pending timer would only ask for a picture that is requested below or already there.
    debounce_.reset();
    captureEvent(trace_, platform::signposts::enterAccepted);
    delivery_.begin(*selected_);
    markup_ = markup;
    onChange();
    if (auto* ready = std::get_if<Preview::Frame>(&preview_.state)) {
        // A copy, because delivering can close the session, and close() resets the preview that
        // holds the original.
        deliver(CapturedFrame(ready->frame));
        return;
    }
    // Without a finished preview the picture is asked for now, not after the delay. If a
    // screenshot of this selection is already running, its answer finds the commit.
    requested_ = true;
    requestPreview();
}

void CaptureSession::deliver(const CapturedFrame& frame)
{
    if (markup_) {
        // The markup editor takes the frame; the number taken at the commit stays unused.
        const ArmPaste arm = arm_;
        onMarkup(frame, arm);
        close();
        return;
    }
    delivery_.deliverCommit(frame, arm_);
}

} // namespace capture
