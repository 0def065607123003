// What the controller does with each delivery outcome: the last capture, the released paste, the
// note after the capture and its follow-ups, the superseded file, and the markup window's results.

#include "shell/AppController.h"

#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/SavedCaptureFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "markup/window/MarkupWindow.h"
#include "shell/SetupModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace shell {

namespace {

using Delivery = capture::CaptureDelivery::Report;

// Turns each delivery report into notes, remembered state and file housekeeping. showDeliveryNote
// sends the outcome on by its type: a copied capture must pass the revision check in
// rememberLastCapture before its note is built, while a saved file is adopted first and the one it
// supersedes is trashed later from the event loop. Buttons that retry copying or saving lead back
// here, so a failed retry puts up the same note again. Markup results take a separate path, which
// ends in markupCopyFinished when there is a picture to deliver. Callbacks that may run late hold
// the controller through a QPointer.
QString fileName(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

// 0 marks gives the ready-to-paste title, 1 takes the singular, and 3 gives "Copied with 3 marks".
QString capturedTitle(int marks)
{
    if (marks == 0)
        return QStringLiteral("Copied. Ready to paste");
    if (marks == 1)
        return QStringLiteral("Copied with 1 mark");
    return QStringLiteral("Copied with %1 marks").arg(marks);
}

// The size is the image's own width and height, not divided by the frame's scale. A display has
// nothing but its size to show: an 800 by 600 image gives "800 × 600".
QString capturedDetail(const capture::CapturedFrame& frame)
{
    const QString size = QStringLiteral("%1 × %2").arg(frame.image.width()).arg(frame.image.height());
    switch (frame.source.kind) {
    case capture::CaptureSource::Kind::window:
        return frame.source.detail + QStringLiteral(" · ") + size;
    case capture::CaptureSource::Kind::area:
    case capture::CaptureSource::Kind::file:
        return frame.source.title + QStringLiteral(" · ") + size;
    case capture::CaptureSource::Kind::display:
        break;
    }
    return size;
}

} // namespace

// The last else takes whichever alternative is left and reads its message, so an outcome type
// added later would land there too unless it gets a branch of its own.
void AppController::showDeliveryNote(const Delivery& delivery)
{
    assertMain();
    std::visit(
        [this](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, Delivery::Copied>) {
                copied(outcome);
            } else if constexpr (std::is_same_v<T, Delivery::Published>) {
                // No new note for a published file: its place is handed to notices_ under the
                // revision number, the same number copied() puts in pendingFile beside the button.
                fileDelivered(outcome.revision.number, outcome.revision.files, outcome.file);
                notices_.attachSavedFile(outcome.revision.number, outcome.file.url, outcome.file.folder);
            } else if constexpr (std::is_same_v<T, Delivery::SavedOnly>) {
                // The file is adopted before the revision check below, so it is registered even
                // when a newer capture makes the rest of this report stale.
                fileDelivered(outcome.revision.number, outcome.revision.files, outcome.file);
                // A picture from a file skips the check and never becomes the last capture, yet is
                // still counted and gets its note. A screen capture older than the remembered one
                // ends here with neither.
                if (outcome.frame.source.kind != capture::CaptureSource::Kind::file
                    && !rememberLastCapture({outcome.frame, outcome.revision, services_.clock.now()}))
                    return;
                deliveryCounted();
                showSavedNotCopiedNote(outcome.encoded, fileName(outcome.file.url), outcome.frame.lastNumber);
            } else if constexpr (std::is_same_v<T, Delivery::CopyOnly>) {
                showCopyOnlyNote(outcome.revision, outcome.encoded, outcome.message);
            } else if constexpr (std::is_same_v<T, Delivery::Failed>) {
                showNote(QStringLiteral("Capture failed"), outcome.message, false, chooseWindowButton());
            } else {
                showNote(QStringLiteral("Can’t repeat the last capture"), outcome.message, false, chooseWindowButton());
            }
        },
        delivery.outcome);
}

void AppController::copied(const Delivery::Copied& copied)
{
    const capture::CapturedFrame& frame = copied.frame;
    const bool isFile = frame.source.kind == capture::CaptureSource::Kind::file;
    const LastCapture last{frame, copied.revision, services_.clock.now()};
    // An older revision drops out before the paste plan, the count or the notes are touched.
    if (!isFile && !rememberLastCapture(last))
        return;
    // Only the plan waiting for this very revision receives the clipboard; a plan that belongs to
    // another operation is left as it is.
    if (paster_.operation == copied.revision.number && paster_.plan)
        paster_.plan->clipboard = copied.clipboard;
    // Counted ahead of the early return below, so captures count with confirmations turned off as
    // well.
    deliveryCounted();

    const QPointer<AppController> self(this);
    std::function<void()> setupAction;
    // The order of the tests matters: noteCapture() runs for each screen capture that gets this
    // far while setup_ exists, whatever askedFromOutside_ holds, and not for a picture from a
    // file.
    if (!isFile && setup_ && setup_->noteCapture() && askedFromOutside_)
        setupAction = [self] {
            if (self)
                self->raiseSetupWindow();
        };
    // A new setup action wins over one left from an earlier note, and either one shows the note
    // even when confirmations are off. The preference is asked only when there is neither.
    std::shared_ptr<NoticeButton> button;
    if (setupAction)
        button = std::make_shared<NoticeButton>(QStringLiteral("Finish setup"), setupAction);
    else if (notices_.pendingSetupAction)
        button = std::make_shared<NoticeButton>(QStringLiteral("Finish setup"), notices_.pendingSetupAction);
    else if (!preferences_.confirmation())
        return;
    const bool finishSetup = bool(button);
    // Made without an action, since a copied report brings no file with it. The same button object
    // goes into pendingFile below with the revision number, where the file can be matched to it.
    if (!button)
        button = std::make_shared<NoticeButton>(QStringLiteral("Show in Files"));

    NoticeView view;
    view.title = capturedTitle(frame.marks);
    view.detail = capturedDetail(frame);
    view.thumbnail.emplace(frame.image, notices_.pixelRatioUnderPointer());
    view.button = button;
    // Marking up is offered only for an unmarked picture without a setup button. The closure
    // carries its own copy of the capture, so a click hands over the picture of this note and not
    // whatever lastCapture_ holds by then.
    if (!finishSetup && frame.marks == 0)
        view.markUp = [self, last] {
            if (self)
                self->markUpLastCapture(last);
        };
    view.dismiss = notices_.dismissAction();
    notices_.show(view, false);
    // Kept after the note is shown, so that the next copied capture finds it above and offers the
    // button again if nothing has cleared it meanwhile.
    if (finishSetup) {
        notices_.pendingSetupAction = button->perform();
    } else {
        notices_.pendingSetupAction = nullptr;
        notices_.pendingFile = Notices::PendingFile{copied.revision.number, button};
    }
}

void AppController::deliveryCounted()
{
    ++capturesThisRun_;
    usage().checkIn();
}

// Revision numbers decide, not the order of arrival: with 7 remembered, 6 is refused, while 7
// again or 8 replaces it. On false the callers drop the rest of the report.
bool AppController::rememberLastCapture(const LastCapture& last)
{
    if (lastCapture_ && last.revision.number < lastCapture_->revision.number)
        return false;
    lastCapture_ = last;
    return true;
}

void AppController::fileDelivered(int number, const std::shared_ptr<capture::CaptureFiles>& files,
                                  const capture::SavedCaptureFile& file)
{
    if (!files)
        return;
    const std::optional<capture::SavedCaptureFile> superseded = files->adopt(file, number);
    if (!superseded)
        return;
    const QPointer<AppController> self(this);
    // Queued, so the trashing starts only after the current delivery has returned. The file is
    // copied into the closure because the local optional is gone by then.
    QMetaObject::invokeMethod(this, [self, file = *superseded] {
        if (self)
            self->trashSuperseded(file);
    }, Qt::QueuedConnection);
}

void AppController::trashSuperseded(const capture::SavedCaptureFile& file)
{
    const QPointer<AppController> self(this);
    capture::SavedCaptureFile::moveToTrash(this, file, services_.fileSystem, services_.clock,
                                           [self, file](const auto& result) {
        // Success stays silent; only a failed move is worth a note.
        if (!self || result)
            return;
        self->showNote(QStringLiteral("Couldn’t move the earlier capture to Trash"),
                       fileName(file.url) + QStringLiteral(" · ") + capture::SavedCaptureFile::describe(result.error()), true);
    });
}

void AppController::showSavedNotCopiedNote(const capture::EncodedCapture& encoded, const QString& name,
                                           std::optional<int> lastNumber)
{
    const QPointer<AppController> self(this);
    // The button holds the encoded picture by value, so copying again needs neither the saved file
    // nor the last capture.
    showNote(QStringLiteral("Saved, but not copied"), name, false,
             std::make_shared<NoticeButton>(QStringLiteral("Copy Again"), [self, encoded, name, lastNumber] {
                 if (self)
                     self->copyAgain(encoded, name, lastNumber);
             }));
}

void AppController::copyAgain(const capture::EncodedCapture& encoded, const QString& name, std::optional<int> lastNumber)
{
    // A second failure brings back the same note with a fresh button, so the user can go on
    // trying.
    if (!delivery().copyToClipboard(encoded, lastNumber)) {
        showSavedNotCopiedNote(encoded, name, lastNumber);
        return;
    }
    showNote(QStringLiteral("Copied"), name, true);
}

void AppController::showCopyOnlyNote(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded,
                                     const QString& message)
{
    const QPointer<AppController> self(this);
    showNote(QStringLiteral("Copied, but not saved"), message, false,
             std::make_shared<NoticeButton>(QStringLiteral("Choose Folder…"), [self, revision, encoded] {
                 if (self)
                     self->saveCopyOnly(revision, encoded);
             }));
}

void AppController::saveCopyOnly(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded)
{
    // Out of the button's own handler: the chooser is modal.
    const QPointer<AppController> self(this);
    QMetaObject::invokeMethod(this, [self, revision, encoded] {
        if (!self)
            return;
        // A chooseFolder function, when set, takes the place of the preferences' dialog. If no
        // folder comes back, the attempt ends without another note.
        const std::optional<capture::CaptureFolder> folder =
            self->chooseFolder ? self->chooseFolder() : self->preferences_.chooseFolder(nullptr, [self](QWidget* dialog) {
                // A note's dialog has no window of ours to open over.
                self->windows_.place(dialog, WindowPresenter::Placement::screen);
            });
        if (!folder)
            return;
        capture::SavedCaptureFile::save(self, encoded, *folder, self->services_.fileSystem,
                                        [self, revision, encoded](const capture::CaptureDelivery::SaveResult& result) {
            if (!self)
                return;
            if (!result) {
                // The revision and the encoding are still in hand, so the note returns with the
                // new reason and another folder can be tried.
                self->showCopyOnlyNote(revision, encoded, capture::SavedCaptureFile::describe(result.error()));
                return;
            }
            self->fileDelivered(revision.number, revision.files, *result);
            // Adoption comes first, then the note only if this revision is the latest: when
            // latest() says 5 and this save was for 4, nothing is announced. The same goes for a
            // revision without files.
            if (revision.files && revision.files->latest() && revision.files->latest()->number == revision.number)
                self->showNote(QStringLiteral("Saved"), fileName(result->url), true);
        });
    }, Qt::QueuedConnection);
}

void AppController::markupFinished(const std::optional<capture::CapturedFrame>& frame,
                                   const std::shared_ptr<MarkupContext>& context)
{
    // No frame means the markup ended without a picture to deliver, so the window is dropped and
    // no copy is tried.
    if (!frame) {
        dropMarkup();
        notices_.showUsageNote();
        return;
    }
    // Without a revision number no delivery has begun, so this is treated as a failed copy and the
    // window keeps its marks.
    if (!markupDelivery(*frame, context))
        markupCopyFinished(false);
}

std::optional<int> AppController::markupDelivery(const capture::CapturedFrame& frame,
                                                const std::shared_ptr<MarkupContext>& context)
{
    if (!context->delivery)
        return std::nullopt;
    const QPointer<AppController> self(this);
    // Passes on the files of the revision the markup started from, or null if it started without
    // one, as openFileForMarkup does.
    return context->delivery->deliverMarkup(
        frame, context->source, context->revision ? context->revision->files : nullptr, context->arm,
        [self](bool ok) {
            if (self)
                self->markupCopyFinished(ok);
        },
        context->delivered);
}

void AppController::markupCopyFinished(bool ok)
{
    // The window hears the result while it still exists; on success it is dropped right after. On
    // failure it stays open for another try, and the pending paste is cancelled.
    if (markup_)
        markup_->copyFinished(ok);
    if (ok) {
        dropMarkup();
        notices_.showUsageNote();
        return;
    }
    paster_.cancel();
    showNote(QStringLiteral("Couldn’t copy the picture"), QStringLiteral("Your marks are still here. Try Copy again."),
             true);
}

void AppController::openFileForMarkup(const QUrl& url, const capture::CaptureDelivery::LoadResult& result,
                                      const capture::CaptureSession::ArmPaste& arm, std::optional<qint64> origin,
                                      int waiting)
{
    const QString name = fileName(url);
    if (!result) {
        showNote(QStringLiteral("Couldn’t open ") + name, result.error().description(), true);
        return;
    }
    capture::CapturedFrame frame;
    frame.image = result->image;
    frame.scale = result->scale;
    frame.source = engine_.catalogue().makeFileSource(url);
    openMarkup(frame, origin, arm, std::nullopt);
    // waiting counts the other files: 0 shows no note, 1 says "the other one" and 3 says "the
    // other 3". markup_ is tested because the text would be wrong if no window had opened.
    if (waiting >= 1 && markup_)
        showNote(QStringLiteral("One picture at a time"),
                 waiting == 1 ? QStringLiteral("%1 is open. Open the other one after it.").arg(name)
                              : QStringLiteral("%1 is open. Open the other %2 after it.").arg(name).arg(waiting),
                 true);
}

} // namespace shell
