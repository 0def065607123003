/*
 * Takes a captured picture to the clipboard and then to a file, and reports how it went. An entry
 * point such as deliverFrame makes a commit, startDelivery turns it into a job, encoded copies the
 * bytes and starts the save, and saved tells how that ended. prepare can encode and write a
 * picture ahead, and startDelivery uses that work if the picture and the options still match.
 * version_ ties the steps together: abandon replaces it, and a job or repeat that carries an older
 * one stops when it next compares them.
 */
#include "capture/CaptureDelivery.h"

#include "capture/CaptureProviding.h"
#include "capture/CaptureTrace.h"
#include "capture/ScreenRecordingPermission.h"
#include "platform/FileSystem.h"

#include <QPointer>
#include <QThreadPool>

#include <cstring>
#include <mutex>

namespace capture {

namespace {

// An encode error that is not a CaptureOutputError is told as a cancellation.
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

// What the loader reports for a file it did not read: what is no picture file has the note of one
// that does not open.
PictureLoadError pictureLoadError(const platform::FileReadError& error)
{
    using Kind = platform::FileReadError::Kind;
    if (error.kind == Kind::notRegular || error.kind == Kind::tooLarge || error.kind == Kind::refused)
        return PictureLoadError{ImageFile::Failure::unreadable(), {}};
    return PictureLoadError{std::nullopt, error.description()};
}

// The same picture to the byte, from the same source.
bool samePicture(const CapturedFrame& a, const CapturedFrame& b)
{
    const QImage& x = a.image;
    const QImage& y = b.image;
    // The cheap comparisons come first, and equal size and format are also what makes the
    // comparison by rows below valid.
    if (a.source.id != b.source.id || a.scale != b.scale || a.marks != b.marks || a.lastNumber != b.lastNumber
        || x.size() != y.size() || x.format() != y.format())
        return false;
    // The bytes that hold pixels, without the padding QImage adds to reach a multiple of four,
    // which may differ between equal pictures. A row of 101 pixels at 24 bits has 303 bytes,
    // though its line takes 304.
    const size_t row = size_t(x.width()) * size_t(x.depth()) / 8;
    for (int line = 0; line < x.height(); ++line)
        if (std::memcmp(x.constScanLine(line), y.constScanLine(line), row) != 0)
            return false;
    return true;
}

} // namespace

// A picture encoded and written ahead of its delivery. The pool works on `shared` through a
// pointer of its own, so that part can outlive this object. The temporary file has one owner at a
// time: `shared` holds it until take hands it to a delivery or the destructor removes it.
class CaptureDelivery::Prepared {
public:
    using Encoded = platform::Expected<EncodedCapture, EncodedCapture::EncodeError>;

    // What the work on the pool shares: whether the file is still wanted, and the file once written.
    struct Shared {
        // Guards the two fields below, which the pool and the owner both use.
        std::mutex mutex;
        // Once set it stays set, and work that finishes later removes its file instead of storing
        // it.
        bool dropped = false;
        std::optional<TemporaryCaptureFile> written;
    };

    ~Prepared()
    {
        // The file is moved out under the lock and removed after it, so the lock is not held
        // during disk work.
        std::optional<TemporaryCaptureFile> left;
        {
            const std::lock_guard lock(shared->mutex);
            shared->dropped = true;
            left = std::exchange(shared->written, std::nullopt);
        }
        if (!left)
            return;
        // The last owner may be an answer that never ran, going with the application once its pool
        // has gone: the program is ending, and the file goes at once.
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->start([left = std::move(*left)] { SavedCaptureFile::removeNow(left); });
        else
            SavedCaptureFile::removeNow(*left);
    }

    // The written file for its delivery; afterwards it is no longer this one's to remove.
    std::optional<TemporaryCaptureFile> take()
    {
        // Gives none when nothing was written or the file has been taken already; the caller then
        // has to write its own.
        const std::lock_guard lock(shared->mutex);
        shared->dropped = true;
        return std::exchange(shared->written, std::nullopt);
    }

    CapturedFrame frame;
    CaptureFormat format = CaptureFormat::png;
    CaptureFolder folder;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Set before the waiting functions are called, so these may read it without a check.
    std::optional<Encoded> encoded; // once the work has ended
    // Called with this one once the work has ended: it is kept until then.
    std::vector<std::function<void(const std::shared_ptr<Prepared>&)>> waiting;
};

CaptureDelivery::CaptureDelivery(CaptureProviding& engine, ScreenRecordingPermission& permission,
                                 platform::FileSystem& files, platform::Clipboard& clipboard, platform::Clock& clock,
                                 platform::Trace& trace, QObject* parent)
    : QObject(parent), engine_(engine), permission_(permission), files_(files),
      save_([&files](const EncodedCapture& encoded, const CaptureFolder& folder, QObject* context,
                     std::function<void(SaveResult)> done) {
          SavedCaptureFile::save(context, encoded, folder, files, std::move(done));
      }),
      writeClipboard_(
          [&clipboard](const EncodedCapture& encoded) { return EncodedCapture::copyToPasteboard(encoded, clipboard); }),
      clock_(clock), trace_(trace)
{
}

// Reading and decoding fail differently: a read error goes through pictureLoadError, a decoding
// failure is passed on as it is. What runOffMain returns is handed back, so that openImage can
// keep it and abandon can cancel it.
CaptureDelivery::LoadImage CaptureDelivery::standardImageLoader()
{
    return [](const QUrl& url, QObject* context, std::function<void(LoadResult)> done) {
        return platform::runOffMain(
            context,
            [path = url.toLocalFile()](const platform::CancelToken& token) -> LoadResult {
                // The file is the user's choice, so a link is followed; a pipe or a device is not
                // read, nor a file larger than any picture the reader opens, nor one whose
                // structure alone makes it unreadable (that one is only looked at in pieces).
                auto bytes = platform::readRegularFile(path, ImageFile::maxFileBytes, platform::Links::follow,
                                                       ImageFile::mayRead);
                if (!bytes)
                    return platform::unexpected(pictureLoadError(bytes.error()));
                auto picture = ImageFile::open(*bytes, [&token] { return token.isCancelled(); });
                if (!picture)
                    return platform::unexpected(PictureLoadError{picture.error(), {}});
                return std::move(picture).value();
            },
            std::move(done));
    };
}

CaptureDelivery::~CaptureDelivery()
{
    loading_.cancel();
}

// With a picker the closing is left to it; without one, just the pending state is dropped.
void CaptureDelivery::close()
{
    if (picker_)
        picker_->close();
    else
        abandon();
}

void CaptureDelivery::missingAccess()
{
    if (picker_)
        picker_->missingAccess();
    else
        abandon();
}

void CaptureDelivery::abandon()
{
    // Answers still on their way hold the old version, and finding this new one in its place makes
    // them stop.
    version_ = QUuid::createUuid();
    // A picture still decoding stops: nobody waits for it, and quitting must not either.
    loading_.cancel();
    openingImage_ = false;
    choosing_.reset();
    commit_.reset();
    repeating_ = false;
}

CaptureDelivery::Commit CaptureDelivery::makeCommit(const CaptureSource& source)
{
    // Uses up a number on each call, even if the capture then fails. Format and folder are read
    // now and fixed in the commit, so options changed later do not affect it.
    const int number = record_.takeNumber();
    auto [format, folder] = options();
    return Commit{source, format, std::move(folder), number};
}

void CaptureDelivery::begin(const CaptureSource& source)
{
    commit_ = makeCommit(source);
}

// Uses the commit that begin made; if that has been dropped in the meantime, by abandon for
// instance, the frame is ignored.
void CaptureDelivery::deliverCommit(const CapturedFrame& frame, const ArmPaste& arm)
{
    if (!commit_)
        return;
    startDelivery(frame, std::make_shared<CaptureFiles>(), arm);
}

// Takes no number and makes no commit, so a prepared picture that goes unused leaves nothing in
// the record. The finishing callback holds the object, which keeps it alive until the work has
// ended.
std::shared_ptr<CaptureDelivery::Prepared> CaptureDelivery::prepare(const CapturedFrame& frame)
{
    auto prepared = std::make_shared<Prepared>();
    prepared->frame = frame;
    std::tie(prepared->format, prepared->folder) = options();
    platform::runOffMain(
        this,
        [image = frame.image, scale = frame.scale, format = prepared->format, folder = prepared->folder,
         shared = prepared->shared, &clock = clock_, &files = files_,
         png = pngEncoder_](const platform::CancelToken&) -> Prepared::Encoded {
            // Asked before the encode and again before the write, so unwanted work ends at the
            // next of these points.
            const auto dropped = [&shared] {
                const std::lock_guard lock(shared->mutex);
                return shared->dropped;
            };
            if (dropped())
                return platform::unexpected(EncodedCapture::EncodeError(platform::Cancelled{}));
            auto encoded = EncodedCapture::encodeNow(image, scale, format, clock, {}, png.get());
            if (!encoded || dropped())
                return encoded;
            // A file that fails to be written here is written again, and its failure told, by the
            // delivery.
            auto written = SavedCaptureFile::writeTemporaryNow(*encoded, folder, files, {});
            if (!written)
                return encoded;
            // The file may have been dropped while it was being written, after the last check.
            // Testing and storing under one lock leaves two outcomes: the file is stored for its
            // owner, or it is removed here.
            const std::lock_guard lock(shared->mutex);
            if (shared->dropped)
                SavedCaptureFile::removeNow(*written);
            else
                shared->written = std::move(*written);
            return encoded;
        },
        [prepared](Prepared::Encoded encoded) {
            prepared->encoded = std::move(encoded);
            // The list is emptied before the calls, so each function runs once, and one that adds
            // to `waiting` does not disturb the loop.
            for (auto& then : std::exchange(prepared->waiting, {}))
                then(prepared);
        });
    return prepared;
}

void CaptureDelivery::whenPrepared(const std::shared_ptr<Prepared>& prepared, std::function<void()> then)
{
    // Queued even when the work has already ended, so `then` does not run inside this call.
    if (prepared->encoded)
        platform::postQueued(this, std::move(then));
    else
        prepared->waiting.push_back([then = std::move(then)](const std::shared_ptr<Prepared>&) { then(); });
}

// Needs commit_ to be set, as it is read without a check. Commit and version are copied into the
// job, which goes on with its own values when these members change.
void CaptureDelivery::startDelivery(const CapturedFrame& frame, std::shared_ptr<CaptureFiles> files,
                                    const ArmPaste& arm, std::function<void(bool)> completion,
                                    const std::shared_ptr<Prepared>& prepared)
{
    Job job{frame,
            *commit_,
            CaptureRevision{commit_->number, std::move(files)},
            version_,
            std::move(completion),
            beginCaptureInterval(trace_, platform::signposts::prepareClipboard)};
    // Runs before the job is handed on, so the caller has the number before a report can come.
    if (arm)
        arm(job.commit.number);
    // The options may have changed since prepare: bytes made in one format, or a file written for
    // one folder, do not serve another.
    if (prepared && prepared->format == job.commit.format && prepared->folder == job.commit.folder
        && samePicture(prepared->frame, job.frame)) {
        // Its bytes are those this frame encodes to; one whose encode failed is encoded again here.
        auto use = [self = QPointer(this), job](const std::shared_ptr<Prepared>& done) mutable {
            if (!self)
                return;
            if (*done->encoded)
                self->encoded(std::move(job), *done->encoded, done);
            else
                self->encode(std::move(job));
        };
        // The queued call captures `prepared` to keep it alive. The waiting list gets it as an
        // argument instead, because an object held by a function in its own list would keep itself
        // alive until that list is emptied.
        if (prepared->encoded)
            platform::postQueued(this, [use = std::move(use), prepared]() mutable { use(prepared); });
        else
            prepared->waiting.push_back(std::move(use));
        return;
    }
    // Prepared work that does not match goes along with the job, so that its file can be removed
    // before the new one is saved.
    job.unused = prepared;
    encode(std::move(job));
}

void CaptureDelivery::encode(Job job)
{
    // Taken out first: the call below also moves the job into its callback, and the order in which
    // arguments are evaluated is not fixed.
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

void CaptureDelivery::keepSpareMemoryWith(platform::SpareMemory& spare)
{
    // Holds the encoder weakly, so the keeper does not lengthen its life; once it has gone there
    // is nothing to drop.
    encoderKeeper_ = spare.keeper([png = std::weak_ptr(pngEncoder_)] {
        if (const auto encoder = png.lock())
            encoder->dropSpare();
    });
}

// Checks in turn the result, the version, the permission and the copy. Each way out before the
// save ends the clipboard interval and tells the job's completion. `prepared` is given when its
// bytes are the ones in use; job.unused holds prepared work that did not match.
void CaptureDelivery::encoded(Job job, platform::Expected<EncodedCapture, EncodedCapture::EncodeError> result,
                              const std::shared_ptr<Prepared>& prepared)
{
    if (encoderKeeper_)
        encoderKeeper_->used();
    const auto finish = [&job](bool ok) {
        if (job.completion)
            job.completion(ok);
    };
    if (!result) {
        job.prepareClipboard->end();
        // An outdated job must not close what has replaced it, and its failure goes unreported.
        if (version_ == job.version) {
            // A marked-up picture ends its commit too; only its report differs: the window keeps its marks.
            close();
            if (!job.completion)
                onDelivered(Report{Report::Failed{describe(result.error())}});
        }
        finish(false);
        return;
    }
    if (version_ != job.version) {
        job.prepareClipboard->end();
        finish(false);
        return;
    }
    const CaptureSource& source = job.frame.source;
    const bool isFile = source.kind == CaptureSource::Kind::file;
    // Asked again because access can be withdrawn while the picture is encoded. A system-selected
    // source or an opened file skips the question.
    if (!source.systemSelected && !isFile && !permission_.refresh()) {
        missingAccess();
        job.prepareClipboard->end();
        finish(false);
        return;
    }

    const EncodedCapture& capture = result.value();
    const auto written = copyToClipboard(capture, job.frame.lastNumber);
    job.prepareClipboard->end();

    // A failed copy ends the job just for a picture from a file. Another one is still saved, and
    // saved then tells the outcome.
    if (!written) {
        close();
        if (isFile) {
            finish(false);
            return;
        }
    } else {
        // Remembered as soon as the copy is made, without waiting for the file, so the capture
        // counts even if the save fails.
        record_.rememberSuccess(job.commit.number, source);
        captureEvent(trace_, platform::signposts::clipboardReady);
        close();
    }

    // The file is written off the main thread while the copy's note is shown; its answer comes
    // queued, so the copy is always reported first.
    auto interval = beginCaptureInterval(trace_, platform::signposts::saveFile);
    const bool copied = written.hasValue();
    // Taken out before `answer` copies the job, so that the callback does not keep the unused
    // picture alive.
    const std::shared_ptr<Prepared> unused = std::exchange(job.unused, nullptr);
    // Tests that the object is alive but not the version: closing may already have changed that,
    // and the outcome of the save must still be told.
    auto answer = [self = QPointer(this), job, capture, copied, interval](SaveResult saved) {
        if (self)
            self->saved(job, capture, copied, saved, interval);
    };
    // There are three ways to the file: publish the temporary one written ahead, remove an unused
    // one and then save, or just save. Prepared bytes without a written file take the last way.
    if (std::optional<TemporaryCaptureFile> temporary = prepared ? prepared->take() : std::nullopt)
        platform::runOffMain(
            this,
            [temporary = std::move(*temporary), capture, folder = job.commit.folder](const platform::CancelToken&) {
                return SavedCaptureFile::publishNow(temporary, capture, folder, {});
            },
            std::move(answer));
    else if (unused) {
        // Handed the one written ahead once its work has ended, not holding it: it holds this meanwhile.
        auto removeThenSave = [this, capture, folder = job.commit.folder,
                               answer = std::move(answer)](const std::shared_ptr<Prepared>& done) {
            // The save starts from the answer of the removal, so the two do not run at the same
            // time.
            platform::runOffMain(
                this,
                [left = done->take()](const platform::CancelToken&) {
                    if (left)
                        SavedCaptureFile::removeNow(*left);
                    return 0;
                },
                [this, capture, folder, answer](int) { save_(capture, folder, this, answer); });
        };
        if (unused->encoded)
            platform::postQueued(this, [removeThenSave = std::move(removeThenSave), unused] { removeThenSave(unused); });
        else
            unused->waiting.push_back(std::move(removeThenSave));
    } else
        save_(capture, job.commit.folder, this, std::move(answer));
    // The completion runs ahead of the report. After a failed copy both are left to saved.
    if (written) {
        finish(true);
        onDelivered(Report{Report::Copied{job.revision, job.frame, written.value(), capture}});
    }
}

// After a copy the outcome is Published or CopyOnly, and the completion has already run. Without
// one it is SavedOnly, or on failure a false completion or, for a job that has no completion, a
// Failed report.
void CaptureDelivery::saved(const Job& job, const EncodedCapture& encoded, bool copied, const SaveResult& result,
                            const SharedInterval& saveInterval)
{
    if (result) {
        captureEvent(trace_, platform::signposts::filePublished);
        // After a copy this number has been remembered before; for a picture that was saved
        // without one, this is the first time.
        record_.rememberSuccess(job.commit.number, job.frame.source);
        if (copied) {
            onDelivered(Report{Report::Published{job.revision, result.value()}});
        } else {
            if (job.completion)
                job.completion(true);
            onDelivered(Report{Report::SavedOnly{job.revision, result.value(), encoded, job.frame}});
        }
    } else if (copied) {
        onDelivered(Report{Report::CopyOnly{job.revision, encoded, describe(result.error())}});
    } else if (job.completion) {
        job.completion(false);
    } else {
        onDelivered(Report{Report::Failed{copyOrSaveFailedPrefix + describe(result.error())}});
    }
    saveInterval->end();
}

platform::Expected<qint64, CaptureOutputError> CaptureDelivery::copyToClipboard(const EncodedCapture& encoded,
                                                                                std::optional<int> lastNumber)
{
    auto written = writeClipboard_(encoded);
    // A failed copy, or a frame without a last number, leaves the trail as it was.
    if (written && lastNumber)
        record_.startTrail(*lastNumber, clock_.now());
    return written;
}

// Takes a new picture of the last source in two asynchronous steps, the lookup and the capture,
// and then delivers it like another frame. repeatScreenshotRunning_ covers both steps and is
// cleared on each way out, while the version tells whether the result is still wanted.
void CaptureDelivery::repeatLastCapture(const ArmPaste& arm)
{
    if (!permission_.refresh())
        return;
    const std::optional<CaptureSource>& last = record_.lastSource();
    if (!mayStart() || !last || last->systemSelected)
        return;
    // Refused before a commit is made, so the request uses up no number.
    if (repeatScreenshotRunning_ || (picker_ && picker_->previewRunning())) {
        onDelivered(Report{Report::Failed{finishingMessage}});
        return;
    }
    repeating_ = true;
    commit_ = makeCommit(*last);
    const QUuid version = version_;
    repeatScreenshotRunning_ = true;
    engine_.refreshSource(commit_->source, platform::CancelToken(),
                          [self = QPointer(this), version, arm](CaptureResult<CaptureSource> result) {
                              if (self)
                                  self->repeatLookedUp(version, arm, result);
                          });
}

void CaptureDelivery::repeatFailed(const QUuid& version, const CaptureError& error)
{
    // Cleared before the version is compared, as the screenshot has ended whether or not its
    // result is wanted.
    repeatScreenshotRunning_ = false;
    // The repeat was given up, so its error is not reported; an open picker is asked for a preview
    // now that the screenshot is over.
    if (version_ != version) {
        if (picker_)
            picker_->requestPreview();
        return;
    }
    if (error.isUserDeclined())
        permission_.catalogueDeclined();
    close();
    onDelivered(Report{Report::SourceUnavailable{error.description()}});
}

void CaptureDelivery::repeatLookedUp(const QUuid& version, const ArmPaste& arm,
                                     const CaptureResult<CaptureSource>& result)
{
    if (!result) {
        repeatFailed(version, result.error());
        return;
    }
    if (version_ != version) {
        repeatScreenshotRunning_ = false;
        if (picker_)
            picker_->requestPreview();
        return;
    }
    // Access may have gone during the lookup, so it is tested before the picture is taken, and
    // once more afterwards in repeatCaptured.
    if (!permission_.refresh()) {
        repeatScreenshotRunning_ = false;
        missingAccess();
        return;
    }
    // Captures the source as just looked up, not as remembered. The running flag stays set until
    // repeatCaptured.
    engine_.captureSource(result.value(), platform::CancelToken(),
                          [self = QPointer(this), version, arm](CaptureResult<CapturedFrame> captured) {
                              if (self)
                                  self->repeatCaptured(version, arm, captured);
                          });
}

void CaptureDelivery::repeatCaptured(const QUuid& version, const ArmPaste& arm,
                                     const CaptureResult<CapturedFrame>& result)
{
    if (!result) {
        repeatFailed(version, result.error());
        return;
    }
    repeatScreenshotRunning_ = false;
    if (version_ != version) {
        if (picker_)
            picker_->requestPreview();
        return;
    }
    if (!permission_.refresh()) {
        missingAccess();
        return;
    }
    // startDelivery reads the commit without a check, so a missing one has to stop here.
    if (!commit_)
        return;
    startDelivery(result.value(), std::make_shared<CaptureFiles>(), arm);
}

void CaptureDelivery::deliverFrame(const CapturedFrame& frame, const ArmPaste& arm,
                                   const std::shared_ptr<Prepared>& prepared)
{
    if (!mayStart())
        return;
    commit_ = makeCommit(frame.source);
    startDelivery(frame, std::make_shared<CaptureFiles>(), arm, {}, prepared);
}

// Returns the number at once, while the outcome comes later through `finished`. `delivered` is
// shared with the caller and works as a latch: it is set before the work starts, so a second call
// gives none, and takes the outcome at the end, so a failed delivery can be tried again.
std::optional<int> CaptureDelivery::deliverMarkup(const CapturedFrame& frame, const CaptureSource& source,
                                                  std::shared_ptr<CaptureFiles> files, const ArmPaste& arm,
                                                  std::function<void(bool)> finished,
                                                  const std::shared_ptr<bool>& delivered)
{
    if (!delivered || *delivered || frame.source.id != source.id || !mayStart())
        return std::nullopt;
    *delivered = true;
    commit_ = makeCommit(source);
    const int number = commit_->number;
    if (!files)
        files = std::make_shared<CaptureFiles>();
    startDelivery(frame, std::move(files), arm, [delivered, finished = std::move(finished)](bool ok) {
        *delivered = ok;
        if (finished)
            finished(ok);
    });
    return number;
}

// The id names this one choice of a file. openImage takes it back and ignores one that has been
// replaced or dropped since.
std::optional<QUuid> CaptureDelivery::startOpeningImage()
{
    if (!mayStart())
        return std::nullopt;
    openingImage_ = true;
    choosing_ = QUuid::createUuid();
    return choosing_;
}

void CaptureDelivery::openImage(const QUuid& opening, const std::optional<QUrl>& url, const ArmPaste& arm,
                                const LoadImage& load, ImageOpened completion)
{
    if (choosing_ != opening)
        return;
    // Cleared before loading, so the same id cannot start a second load.
    choosing_.reset();
    const QUuid version = version_;
    if (!url) {
        // No file was chosen, so nothing is loaded and the completion is not called.
        openingImage_ = false;
        return;
    }
    loading_ = load(
        *url, this,
        [self = QPointer(this), version, url = *url, arm, completion = std::move(completion)](LoadResult result) {
            // abandon has already cleared openingImage_ when it changed the version, so an
            // outdated result must not touch a flag that a newer opening may have set.
            if (!self || self->version_ != version)
                return;
            self->openingImage_ = false;
            if (completion)
                completion(url, result, arm);
        });
}

} // namespace capture
