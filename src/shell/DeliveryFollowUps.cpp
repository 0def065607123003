// What follows each delivery outcome: the last capture, the released paste, the note after the
// capture and its follow-ups, and the superseded file.

#include "shell/DeliveryFollowUps.h"

#include "capture/SavedCaptureFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "prefs/SetupModel.h"
#include "shell/CaptureCommands.h"
#include "shell/MarkupCommands.h"
#include "shell/ShellParts.h"
#include "shell/WindowCommands.h"

#include <QFileInfo>
#include <QPointer>

namespace shell {

namespace {

using Delivery = capture::CaptureDelivery::Report;

QString fileName(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).fileName();
}

QString capturedTitle(int marks)
{
    if (marks == 0)
        return QStringLiteral("Copied. Ready to paste");
    if (marks == 1)
        return QStringLiteral("Copied with 1 mark");
    return QStringLiteral("Copied with %1 marks").arg(marks);
}

// The picture's bytes when they give back its pixels as they were: a JPEG does not.
QByteArray pngBytes(const capture::EncodedCapture& encoded)
{
    // Empty bytes tell letPixelsGo that the decoded image is the only exact copy, so it has to
    // stay in memory.
    return encoded.format == capture::CaptureFormat::png ? encoded.data : QByteArray();
}

QString capturedDetail(const capture::CapturedFrame& frame)
{
    const QString size = QStringLiteral("%1 × %2").arg(frame.image.width()).arg(frame.image.height());
    // A window captured at 800 by 600 reads as its detail, a dot and "800 × 600". An area or a
    // file uses its title instead, and a whole display shows the size alone.
    switch (frame.source.kind) {
    case capture::CaptureSource::Kind::window: return frame.source.detail + QStringLiteral(" · ") + size;
    case capture::CaptureSource::Kind::area:
    case capture::CaptureSource::Kind::file: return frame.source.title + QStringLiteral(" · ") + size;
    case capture::CaptureSource::Kind::display: break;
    }
    return size;
}

} // namespace

// The keeper gets letPixelsGo as its callback, and each call of used() on it follows a point where
// lastCapture_ has just been given its pixels. An empty chooseFolder is allowed: saveCopyOnly then
// opens the preferences' own dialog.
DeliveryFollowUps::DeliveryFollowUps(ShellParts& parts, CaptureCommands& captures, MarkupCommands& markups,
                                     WindowCommands& windows, ChooseFolder chooseFolder, QObject* parent)
    : QObject(parent), parts_(parts), captures_(captures), markups_(markups), windows_(windows),
      chooseFolder_(std::move(chooseFolder)), lastPixels_(parts.services.spareMemory.keeper([this] { letPixelsGo(); }))
{
}

DeliveryFollowUps::~DeliveryFollowUps() = default;

// Sends each outcome to its own follow-up, on the main thread only. Copied and Published can both
// concern one capture: copied() shows a note with a pending file under the revision's number, and
// Published attaches the saved file by that same number.
void DeliveryFollowUps::showDeliveryNote(const Delivery& delivery)
{
    assertMainThread();
    std::visit(
        [this](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, Delivery::Copied>) {
                copied(outcome);
            } else if constexpr (std::is_same_v<T, Delivery::Published>) {
                fileDelivered(outcome.revision.number, outcome.revision.files, outcome.file);
                parts_.notes.attachSavedFile(outcome.revision.number, outcome.file.url, outcome.file.folder);
            } else if constexpr (std::is_same_v<T, Delivery::SavedOnly>) {
                fileDelivered(outcome.revision.number, outcome.revision.files, outcome.file);
                // A picture file is never remembered as the last capture, so it skips this check.
                // For the rest, a capture older than the remembered one ends here, uncounted and
                // without a note, though its file has already been adopted above.
                if (outcome.frame.source.kind != capture::CaptureSource::Kind::file
                    && !rememberLastCapture(
                        {outcome.frame, outcome.revision, parts_.services.clock.now(), pngBytes(outcome.encoded)}))
                    return;
                counted();
                showSavedNotCopiedNote(outcome.encoded, fileName(outcome.file.url), outcome.frame.lastNumber);
            } else if constexpr (std::is_same_v<T, Delivery::CopyOnly>) {
                showCopyOnlyNote(outcome.revision, outcome.encoded, outcome.message);
            } else if constexpr (std::is_same_v<T, Delivery::Failed>) {
                parts_.showNote(QStringLiteral("Capture failed"), outcome.message, false,
                                captures_.chooseWindowButton());
            } else {
                // This branch takes every outcome not named above, so a new alternative that has a
                // message would compile and be announced as a failed repeat.
                parts_.showNote(QStringLiteral("Can’t repeat the last capture"), outcome.message, false,
                                captures_.chooseWindowButton());
            }
        },
        delivery.outcome);
}

void DeliveryFollowUps::copied(const Delivery::Copied& copied)
{
    const capture::CapturedFrame& frame = copied.frame;
    const bool isFile = frame.source.kind == capture::CaptureSource::Kind::file;
    const LastCapture last{frame, copied.revision, parts_.services.clock.now(), pngBytes(copied.encoded)};
    // A copy that arrives after a newer capture stops here, before it can touch the paste plan,
    // the count or the note on screen.
    if (!isFile && !rememberLastCapture(last))
        return;
    Paster& paster = parts_.paster;
    // The plan gets the clipboard only while the paster still works for this revision. If it has
    // moved on to another number, this copy must not feed that paste.
    if (paster.operation == copied.revision.number && paster.plan)
        paster.plan->clipboard = copied.clipboard;
    counted();

    // Asked before the confirmation preference is read, because the call also tells the
    // walkthrough about the capture. A note that offers to finish setup appears even with
    // confirmations turned off.
    std::shared_ptr<NoteButton> button = finishSetupButton(isFile);
    const bool finishSetup = bool(button);
    if (!finishSetup && !parts_.preferences.confirmation())
        return;
    if (!button)
        button = std::make_shared<NoteButton>(QStringLiteral("Show in Files"));

    NotePanel& notes = parts_.notes;
    Note view;
    view.title = capturedTitle(frame.marks);
    view.detail = capturedDetail(frame);
    view.thumbnail.emplace(frame.image, notes.pixelRatioUnderPointer());
    view.button = button;
    if (!finishSetup && frame.marks == 0)
        // The note stays until it is dismissed or replaced. A capture's note names it by number
        // and leaves its pixels to the last capture, which lets them go at a rest; a picture file
        // is no last capture, and its note keeps it.
        view.markUp = [self = QPointer(this), markups = QPointer<MarkupCommands>(&markups_),
                       file = isFile ? std::optional<LastCapture>(last) : std::nullopt,
                       number = copied.revision.number] {
            if (!self || !markups)
                return;
            // For a capture, the click works only while the same number is still the last one: a
            // note for 7 does nothing once 8 is remembered. lastCapture() may have to decode the
            // pixels again and comes back empty if that fails, hence the second check.
            if (file)
                markups->markUpLastCapture(*file);
            else if (self->lastCapture_ && self->lastCapture_->revision.number == number)
                if (const std::optional<LastCapture>& kept = self->lastCapture())
                    markups->markUpLastCapture(*kept);
        };
    view.dismiss = notes.dismissAction();
    // The setup note hands over its action so that finishSetupButton can find it through
    // pendingSetupAction and offer it again on the next note. The ordinary note hands over its
    // number and button instead, which wait for the saved file.
    if (finishSetup)
        notes.show(view, false, {std::nullopt, button->perform()});
    else
        notes.show(view, false, {NotePanel::PendingFile{copied.revision.number, button}, nullptr});
}

std::shared_ptr<NoteButton> DeliveryFollowUps::finishSetupButton(bool isFile)
{
    // The walkthrough counts a capture asked for from another program; a note shown before it had
    // the same button.
    if (!isFile && parts_.setup && parts_.setup->noteCapture() && parts_.origin.askedFromOutside())
        return std::make_shared<NoteButton>(QStringLiteral("Finish setup"),
                                            [windows = QPointer<WindowCommands>(&windows_)] {
                                                if (windows)
                                                    windows->raiseSetupWindow();
                                            });
    if (parts_.notes.pendingSetupAction())
        return std::make_shared<NoteButton>(QStringLiteral("Finish setup"), parts_.notes.pendingSetupAction());
    return nullptr;
}

void DeliveryFollowUps::counted()
{
    ++capturesThisRun_;
    parts_.usage.checkIn();
}

// Keeps the newest capture, and returns false when the given one is older, which callers take as
// the sign to stop. With 7 remembered, 6 is refused, while 8 or another delivery of 7 replaces it.
// The pixel format is stored apart from the image because it is needed after the image has been
// let go.
bool DeliveryFollowUps::rememberLastCapture(const LastCapture& last)
{
    if (lastCapture_ && last.revision.number < lastCapture_->revision.number)
        return false;
    lastCapture_ = last;
    lastFormat_ = last.frame.image.format();
    lastPixels_->used();
    return true;
}

// Drops the decoded image only when PNG bytes can bring it back through lastCapture(). A capture
// without them, such as a JPEG, keeps its pixels.
void DeliveryFollowUps::letPixelsGo()
{
    if (lastCapture_ && !lastCapture_->png.isEmpty())
        lastCapture_->frame.image = QImage();
}

// Use this rather than the field whenever the pixels are needed, since the field's image may be
// null after a rest. Bytes that can't be decoded forget the capture altogether, so callers must
// handle an empty result. The reference is to the member itself and changes with the next
// remembered capture.
const std::optional<LastCapture>& DeliveryFollowUps::lastCapture()
{
    if (lastCapture_ && lastCapture_->frame.image.isNull() && !lastCapture_->png.isEmpty()) {
        QImage read = QImage::fromData(lastCapture_->png, "PNG");
        if (read.isNull()) {
            qCWarning(lcLaunch) << "the last capture's picture could not be read back";
            lastCapture_.reset();
            return lastCapture_;
        }
        // Decoding may choose another pixel format than the capture had, so the image is converted
        // back to the stored one.
        lastCapture_->frame.image = read.format() == lastFormat_ ? std::move(read) : read.convertToFormat(lastFormat_);
        lastPixels_->used();
    }
    return lastCapture_;
}

// Hands the new file to the capture's set of files, which may give back an earlier file that this
// one replaces. Without a set there is nothing to supersede.
void DeliveryFollowUps::fileDelivered(int number, const std::shared_ptr<capture::CaptureFiles>& files,
                                      const capture::SavedCaptureFile& file)
{
    if (!files)
        return;
    const std::optional<capture::SavedCaptureFile> superseded = files->adopt(file, number);
    if (!superseded)
        return;
    const QPointer<DeliveryFollowUps> self(this);
    // Queued, so the move to Trash starts from the event loop after the present delivery has been
    // dealt with, and a note about its failure comes after the delivery's own.
    QMetaObject::invokeMethod(
        this,
        [self, file = *superseded] {
            if (self)
                self->trashSuperseded(file);
        },
        Qt::QueuedConnection);
}

void DeliveryFollowUps::trashSuperseded(const capture::SavedCaptureFile& file)
{
    const QPointer<DeliveryFollowUps> self(this);
    capture::SavedCaptureFile::moveToTrash(
        this, file, parts_.services.fileSystem, parts_.services.clock, [self, file](const auto& result) {
            // Success is silent; only a failed move is worth a note.
            if (!self || result)
                return;
            self->parts_.showNote(
                QStringLiteral("Couldn’t move the earlier capture to Trash"),
                fileName(file.url) + QStringLiteral(" · ") + capture::SavedCaptureFile::describe(result.error()), true);
        });
}

void DeliveryFollowUps::showSavedNotCopiedNote(const capture::EncodedCapture& encoded, const QString& name,
                                               std::optional<int> lastNumber)
{
    const QPointer<DeliveryFollowUps> self(this);
    parts_.showNote(QStringLiteral("Saved, but not copied"), name, false,
                    std::make_shared<NoteButton>(QStringLiteral("Copy Again"), [self, encoded, name, lastNumber] {
                        if (self)
                            self->copyAgain(encoded, name, lastNumber);
                    }));
}

void DeliveryFollowUps::copyAgain(const capture::EncodedCapture& encoded, const QString& name,
                                  std::optional<int> lastNumber)
{
    if (!parts_.delivery.copyToClipboard(encoded, lastNumber)) {
        // Another failure brings the same note back with its button, so the user can try as often
        // as needed.
        showSavedNotCopiedNote(encoded, name, lastNumber);
        return;
    }
    parts_.showNote(QStringLiteral("Copied"), name, true);
}

void DeliveryFollowUps::showCopyOnlyNote(const capture::CaptureRevision& revision,
                                         const capture::EncodedCapture& encoded, const QString& message)
{
    const QPointer<DeliveryFollowUps> self(this);
    parts_.showNote(QStringLiteral("Copied, but not saved"), message, false,
                    std::make_shared<NoteButton>(QStringLiteral("Choose Folder…"), [self, revision, encoded] {
                        if (self)
                            self->saveCopyOnly(revision, encoded);
                    }));
}

void DeliveryFollowUps::saveCopyOnly(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded)
{
    // Out of the button's own handler: the chooser is modal.
    const QPointer<DeliveryFollowUps> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, revision, encoded] {
            if (!self)
                return;
            ShellParts& parts = self->parts_;
            const std::optional<capture::CaptureFolder> folder =
                self->chooseFolder_ ? self->chooseFolder_()
                                    : parts.preferences.chooseFolder(nullptr, [&parts](QWidget* dialog) {
                                          // A note's dialog has no window of ours to open over.
                                          parts.windows.place(dialog, WindowPresenter::Placement::screen);
                                      });
            // No folder means that the choice was given up: nothing is saved and no new note
            // appears.
            if (!folder)
                return;
            capture::SavedCaptureFile::save(
                self, encoded, *folder, parts.services.fileSystem,
                [self, revision, encoded](const capture::CaptureDelivery::SaveResult& result) {
                    if (!self)
                        return;
                    if (!result) {
                        // A failed save returns to the same note with the new reason, and its
                        // button offers the choice of a folder again.
                        self->showCopyOnlyNote(revision, encoded, capture::SavedCaptureFile::describe(result.error()));
                        return;
                    }
                    self->fileDelivered(revision.number, revision.files, *result);
                    // The dialog and the save take time, and a newer revision may have come
                    // meanwhile. If 4 is saved while the latest is 5, the file is still handed to
                    // the set, but no note announces it.
                    if (revision.files && revision.files->latest()
                        && revision.files->latest()->number == revision.number)
                        self->parts_.showNote(QStringLiteral("Saved"), fileName(result->url), true);
                });
        },
        Qt::QueuedConnection);
}

} // namespace shell
