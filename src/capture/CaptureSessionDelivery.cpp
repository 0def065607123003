// The delivering half of the capture session: commits, the clipboard and the file, repeats, frames
// captured elsewhere, marked-up pictures and picture files.

#include "capture/CaptureProviding.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"

#include <QPointer>

namespace capture {

namespace {

// The error is either an output error with its own text or a cancellation, which borrows the
// wording CaptureError has for it.
QString describe(const EncodedCapture::EncodeError& error)
{
    if (auto* own = std::get_if<CaptureOutputError>(&error))
        return own->description();
    return CaptureError(platform::Cancelled{}).description();
}

QString describe(const SavedCaptureFile::SaveError& error)
{
    return SavedCaptureFile::describe(error);
}

} // namespace

// Markup takes precedence: in that mode the frame goes to the editor and nothing is encoded here.
// Otherwise a missing commit means there is nothing to deliver, and the frame is dropped.
void CaptureSession::deliver(const CapturedFrame& frame)
{
    if (markup_) {
        // The markup editor takes the frame; the number taken at the commit stays unused.
        const ArmPaste arm = preparePickerCopy_;
        // The argument is a copy, so it stays usable even if preparePickerCopy_ changes while the
        // handler runs.
        onMarkup(frame, arm);
        close();
        return;
    }
    if (!commit_)
        return;
    startDelivery(frame, std::make_shared<CaptureFiles>(), preparePickerCopy_);
}

// Needs commit_ to be set, since it is dereferenced without a check. The job copies the commit and
// the session version, so the later steps compare against the state at this moment and not against
// whatever commit_ holds by then.
void CaptureSession::startDelivery(const CapturedFrame& frame, std::shared_ptr<CaptureFiles> files,
                                   const ArmPaste& arm, std::function<void(bool)> completion)
{
    DeliveryJob job{frame, *commit_, CaptureRevision{commit_->number, std::move(files)}, sessionVersion_,
                    std::move(completion), beginInterval(platform::signposts::prepareClipboard)};
    if (arm)
        arm(job.commit.number);
    // Taken out beforehand because the callback moves the job into itself, and the order in which
    // call arguments are evaluated is not fixed.
    const QImage image = job.frame.image;
    const double scale = job.frame.scale;
    const CaptureFormat format = job.commit.format;
    EncodedCapture::encode(
        this, image, scale, format, clock_,
        [this, job = std::move(job)](platform::Expected<EncodedCapture, EncodedCapture::EncodeError> result) mutable {
            encoded(std::move(job), std::move(result));
        },
        pngEncoder_);
}

// Runs when encoding has ended. The clipboard comes first and the file second, and the session is
// closed in between, so the save goes on after the close. Each early exit ends the clipboard
// interval and answers the completion with false.
void CaptureSession::encoded(DeliveryJob job, platform::Expected<EncodedCapture, EncodedCapture::EncodeError> result)
{
    const auto finish = [&job](bool ok) {
        if (job.completion)
            job.completion(ok);
    };
    if (!result) {
        job.prepareClipboard->end();
        // An error from an earlier session must neither close the present one nor show a message;
        // its completion still hears false.
        if (sessionVersion_ == job.session) {
            // A marked-up picture ends its commit too; only its report differs: the window keeps its marks.
            close();
            if (!job.completion)
                report(Delivery::Failed{describe(result.error())});
        }
        finish(false);
        return;
    }
    if (sessionVersion_ != job.session) {
        job.prepareClipboard->end();
        finish(false);
        return;
    }
    const CaptureSource& source = job.frame.source;
    const bool isFile = source.kind == CaptureSource::Kind::file;
    // Access may have been withdrawn while the encode ran, so it is checked again before anything
    // is copied. Picture files and sources marked systemSelected are exempt.
    if (!source.systemSelected && !isFile && !permission_.refresh()) {
        missingAccess();
        job.prepareClipboard->end();
        finish(false);
        return;
    }

    const EncodedCapture& capture = result.value();
    const auto written = writeClipboard_(capture);
    // The trail starts only when the clipboard took the picture and markup used step numbers on
    // it; fresh frames have no lastNumber.
    if (written && job.frame.lastNumber)
        numberTrail_ = NumberTrail{*job.frame.lastNumber, clock_.now()};
    job.prepareClipboard->end();

    if (!written) {
        close();
        // For a picture file a failed copy ends the delivery. Other sources go on to the save with
        // the completion still unanswered, and saved() answers it.
        if (isFile) {
            finish(false);
            return;
        }
    } else {
        // The success is remembered before the session closes, and the completion hears true
        // before the Copied report goes out. The save below can no longer change that answer.
        rememberSuccess(job.commit.number, source);
        emitEvent(platform::signposts::clipboardReady);
        close();
        finish(true);
        report(Delivery::Copied{job.revision, job.frame, written.value()});
    }

    auto interval = beginInterval(platform::signposts::saveFile);
    const bool copied = written.hasValue();
    // The callback keeps its own copies of the job and the bytes, because this call has returned
    // by the time it may run. QPointer makes it do nothing once the session object is gone.
    save_(capture, job.commit.folder, this,
          [self = QPointer(this), job, capture, copied, interval](SaveResult saved) {
              if (self)
                  self->saved(job, capture, copied, saved, interval);
          });
}

// Four outcomes follow from copy and save: both worked gives Published, only the save gives
// SavedOnly, only the copy gives CopyOnly, neither gives Failed. With a completion the last case
// answers false in place of the report. The session version is not compared, as the session was
// closed before saving began.
void CaptureSession::saved(const DeliveryJob& job, const EncodedCapture& encoded, bool copied, const SaveResult& result,
                           const SharedInterval& saveInterval)
{
    if (result) {
        emitEvent(platform::signposts::filePublished);
        rememberSuccess(job.commit.number, job.frame.source);
        if (copied) {
            report(Delivery::Published{job.revision, result.value()});
        } else {
            // Still unanswered here, because the copy failed; a picture that reached the folder
            // counts as delivered.
            if (job.completion)
                job.completion(true);
            report(Delivery::SavedOnly{job.revision, result.value(), encoded, job.frame});
        }
    } else if (copied) {
        report(Delivery::CopyOnly{job.revision, encoded, describe(result.error())});
    } else if (job.completion) {
        job.completion(false);
    } else {
        report(Delivery::Failed{copyOrSaveFailedPrefix + describe(result.error())});
    }
    saveInterval->end();
}

// Deliveries can finish out of order. With lastSuccess_ at 5, a late 4 is ignored, while a second
// 5 passes, which happens when one capture is both copied and saved.
void CaptureSession::rememberSuccess(int number, const CaptureSource& source)
{
    if (source.kind == CaptureSource::Kind::file || number < lastSuccess_)
        return;
    lastSuccess_ = number;
    lastSource_ = source;
}

// Captures the last successful source again in steps: refreshSource, repeatLookedUp,
// captureSource, repeatCaptured, startDelivery. Sources marked systemSelected are not repeated.
void CaptureSession::repeatLastCapture(const ArmPaste& preparePickerCopy)
{
    if (!permission_.refresh())
        return;
    if (isOpen_ || busy() || repeating_ || !lastSource_ || lastSource_->systemSelected)
        return;
    // An engine request is still under way, so the user gets a message instead of a second
    // request.
    if (runningRequest_) {
        report(Delivery::Failed{finishingMessage});
        return;
    }
    repeating_ = true;
    commit_ = makeCommit(*lastSource_);
    // The version is carried through the whole chain, so each step can tell whether the session
    // has moved on.
    const QUuid session = sessionVersion_;
    runningRequest_ = QUuid::createUuid();
    engine_.refreshSource(commit_->source, platform::CancelToken(),
                          [self = QPointer(this), session, arm = preparePickerCopy](CaptureResult<CaptureSource> result) {
                              if (self)
                                  self->repeatLookedUp(session, arm, result);
                          });
}

// Shared end for a failed lookup and a failed capture. If the session has changed, the error is
// dropped and a preview is requested instead.
void CaptureSession::repeatFailed(const QUuid& session, const CaptureError& error)
{
    runningRequest_.reset();
    if (sessionVersion_ != session) {
        requestPreview();
        return;
    }
    if (error.isUserDeclined())
        permission_.catalogueDeclined();
    close();
    report(Delivery::SourceUnavailable{error.description()});
}

// runningRequest_ stays set when the capture follows, since lookup and capture count as one
// request; every other way out clears it.
void CaptureSession::repeatLookedUp(const QUuid& session, const ArmPaste& arm, const CaptureResult<CaptureSource>& result)
{
    if (!result) {
        repeatFailed(session, result.error());
        return;
    }
    if (sessionVersion_ != session) {
        runningRequest_.reset();
        requestPreview();
        return;
    }
    if (!permission_.refresh()) {
        runningRequest_.reset();
        missingAccess();
        return;
    }
    engine_.captureSource(result.value(), platform::CancelToken(),
                          [self = QPointer(this), session, arm](CaptureResult<CapturedFrame> captured) {
                              if (self)
                                  self->repeatCaptured(session, arm, captured);
                          });
}

// Both the session and the access are checked once more, because either may have changed while the
// capture ran.
void CaptureSession::repeatCaptured(const QUuid& session, const ArmPaste& arm, const CaptureResult<CapturedFrame>& result)
{
    if (!result) {
        repeatFailed(session, result.error());
        return;
    }
    runningRequest_.reset();
    if (sessionVersion_ != session) {
        requestPreview();
        return;
    }
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    if (!commit_)
        return;
    startDelivery(result.value(), std::make_shared<CaptureFiles>(), arm);
}

// Does nothing while the session is open, busy or repeating. Access is not checked here but in
// encoded(), once the bytes are ready.
void CaptureSession::deliverFrame(const CapturedFrame& frame, const ArmPaste& preparePickerCopy)
{
    if (isOpen_ || busy() || repeating_)
        return;
    commit_ = makeCommit(frame.source);
    startDelivery(frame, std::make_shared<CaptureFiles>(), preparePickerCopy);
}

// Returns the commit number, or nothing if refused. The shared flag lets one marked-up picture be
// delivered once: it is set before the work starts, so a second call meanwhile is refused, and
// falls back to false on failure, so the user can try again.
std::optional<int> CaptureSession::deliverMarkup(const CapturedFrame& frame, const CaptureSource& source,
                                                 std::shared_ptr<CaptureFiles> files, const ArmPaste& preparePickerCopy,
                                                 std::function<void(bool)> finished,
                                                 const std::shared_ptr<bool>& delivered)
{
    if (!delivered || *delivered || frame.source.id != source.id || isOpen_ || busy() || repeating_)
        return std::nullopt;
    *delivered = true;
    commit_ = makeCommit(source);
    const int number = commit_->number;
    if (!files)
        files = std::make_shared<CaptureFiles>();
    startDelivery(frame, std::move(files), preparePickerCopy, [delivered, finished = std::move(finished)](bool ok) {
        *delivered = ok;
        if (finished)
            finished(ok);
    });
    return number;
}

// openingImage_ is set before the file is chosen. The session version is compared after choosing
// and again after loading, so a result for an earlier session is dropped. A missing chooseURL
// counts as no choice.
void CaptureSession::openImage(const ArmPaste& preparePickerCopy, const std::function<std::optional<QUrl>()>& chooseURL,
                               const LoadImage& load, ImageOpened completion)
{
    if (busy() || isOpen_ || repeating_)
        return;
    const QUuid session = sessionVersion_;
    openingImage_ = true;
    const std::optional<QUrl> url = chooseURL ? chooseURL() : std::nullopt;
    if (sessionVersion_ != session)
        return;
    if (!url) {
        openingImage_ = false;
        return;
    }
    load(*url, this,
         [self = QPointer(this), session, url = *url, arm = preparePickerCopy,
          completion = std::move(completion)](LoadResult result) {
             if (!self || self->sessionVersion_ != session)
                 return;
             self->openingImage_ = false;
             if (completion)
                 completion(url, result, arm);
         });
}

} // namespace capture
