// The mark-up commands: which picture reaches the markup window, and what becomes of its result.

#include "shell/MarkupCommands.h"

#include "capture/ImageFile.h"
#include "markup/window/MarkupWindow.h"
#include "platform/PanelWindows.h"
#include "shell/CaptureCommands.h"
#include "shell/ShellParts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>

namespace shell {

using markup::MarkupWindow;

// What the result of one markup window needs for its delivery, collected when the window opens.
// The window's callback holds it, so another Copy after a failed one goes out with the same
// values.
struct MarkupCommands::Context {
    // Becomes null if the delivery is destroyed first; deliver() then returns none and the copy
    // counts as failed.
    QPointer<capture::CaptureDelivery> delivery;
    // One flag for all tries from the same window: each call of deliverMarkup() gets this same
    // pointer.
    std::shared_ptr<bool> delivered = std::make_shared<bool>(false);
    capture::CaptureSource source;
    // Set only when the last capture is marked up; a picture from a file or the picker has none.
    std::optional<capture::CaptureRevision> revision;
    capture::CaptureDelivery::ArmPaste arm;
};

MarkupCommands::MarkupCommands(ShellParts& parts, const CaptureCommands& captures, ChooseImage chooseImage,
                               QObject* parent)
    : QObject(parent), parts_(parts), captures_(captures), chooseImage_(std::move(chooseImage))
{
}

MarkupCommands::~MarkupCommands() = default;

std::unique_ptr<QFileDialog> MarkupCommands::pictureDialog()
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
        const QMimeType type = types.mimeTypeForName(name);
        // A type the MIME database does not know has no patterns to offer, so it is left out of
        // the list.
        if (!type.isValid())
            continue;
        filters.append(type.filterString());
        patterns.append(type.globPatterns());
    }
    // The patterns "*.png", "*.jpg" and "*.jpeg" become "All pictures (*.png *.jpg *.jpeg)". Put
    // in front, this entry is the one selected below, and it makes sure that first() has something
    // to return even if no type was known.
    filters.prepend(QStringLiteral("All pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Mark Up"));
    // The message relies on the grid of Qt's own dialog. If the layout is of another kind, the
    // cast gives null and the dialog opens without the message.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(
            QStringLiteral("Choose a picture to mark up. Quillbox copies the result and leaves the file as it is."));
        message->setWordWrap(true);
        // A new row below the last one, across all columns; adding the label to the layout also
        // makes the dialog its owner.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return dialog;
}

std::optional<QUrl> MarkupCommands::choosePicture()
{
    const std::unique_ptr<QFileDialog> dialog = pictureDialog();
    parts_.windows.place(dialog.get(), WindowPresenter::Placement::screen);
    // exec() runs its own event loop, so other events are handled while the dialog is open.
    // Accepting with nothing selected counts as cancelling.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedUrls().isEmpty())
        return std::nullopt;
    return dialog->selectedUrls().first();
}

bool MarkupCommands::captureRunning() const
{
    return parts_.delivery.busy() || parts_.delivery.repeating() || captures_.screenCaptureRunning();
}

void MarkupCommands::raise()
{
    if (!window_)
        return;
    QWidget* panel = window_->panel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void MarkupCommands::markUpLastCapture(const LastCapture& last)
{
    assertMainThread();
    if (window_)
        return;
    capture::CaptureSession& s = parts_.session;
    // Asked before the session is closed, so that a refused command leaves an open session alone.
    if (parts_.delivery.busy() || parts_.delivery.repeating())
        return;
    if (s.isOpen())
        s.close();
    // Read before the markup window opens, since that window comes to the front itself.
    const std::optional<qint64> front = parts_.origin.front();
    const capture::CaptureDelivery::ArmPaste arm = parts_.origin.begin(front, true);
    // The revision goes along so that deliver() can pass on the files of the earlier capture.
    openMarkup(last.frame, parts_.origin.originOf(front), arm, last.revision);
}

void MarkupCommands::markUpImageCommand()
{
    assertMainThread();
    if (window_) {
        raise();
        return;
    }
    if (captureRunning())
        return;
    const std::optional<qint64> front = parts_.origin.front();
    const capture::CaptureDelivery::ArmPaste arm = parts_.origin.begin(front, true);
    // No URL makes openInMarkup() ask for the picture, and 0 means no other pictures are waiting,
    // so no note about them follows.
    openInMarkup(std::nullopt, 0, parts_.origin.originOf(front), arm);
}

void MarkupCommands::openInMarkup(const std::optional<QUrl>& url, int waiting, std::optional<qint64> origin,
                                  const capture::CaptureDelivery::ArmPaste& arm)
{
    assertMainThread();
    const QString name = url ? QFileInfo(url->toLocalFile()).fileName() : QStringLiteral("the picture");
    if (window_) {
        raise();
        parts_.showNote(QStringLiteral("Finish this picture first"),
                        QStringLiteral("Copy or cancel it, then open %1 again.").arg(name), true);
        return;
    }
    if (captureRunning()) {
        parts_.showNote(QStringLiteral("A capture is finishing"),
                        QStringLiteral("Open %1 again in a moment.").arg(name), true);
        return;
    }
    capture::CaptureSession& s = parts_.session;
    if (s.isOpen())
        s.close();
    // markUpImageCommand() has already begun an origin when it comes here without a URL, so one is
    // begun here only for a file handed in.
    if (url)
        parts_.origin.beginFromNowhere();
    // The id ties the later openImage() call to this opening. Without one nothing opens, and the
    // user is not asked for a picture.
    const std::optional<QUuid> opening = parts_.delivery.startOpeningImage();
    if (!opening)
        return;
    // The callback may come after this object has gone, hence the guard; origin and waiting are
    // copied because the call that brought them has ended by then.
    auto opened = [self = QPointer<MarkupCommands>(this), origin,
                   waiting](const QUrl& file, const capture::CaptureDelivery::LoadResult& result,
                            const capture::CaptureDelivery::ArmPaste& arm) {
        if (self)
            self->fileOpened(file, result, arm, origin, waiting);
    };
    // The shell's own panel asks, modally, while the delivery holds off other captures.
    const std::optional<QUrl> chosen = url ? url : chooseImage_ ? chooseImage_() : choosePicture();
    // Called even when the dialog was cancelled and there is no URL, so that the delivery hears
    // how the opening it started has ended.
    parts_.delivery.openImage(*opening, chosen, arm, capture::CaptureDelivery::standardImageLoader(), opened);
}

void MarkupCommands::fileOpened(const QUrl& url, const capture::CaptureDelivery::LoadResult& result,
                                const capture::CaptureDelivery::ArmPaste& arm, std::optional<qint64> origin,
                                int waiting)
{
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (!result) {
        parts_.showNote(QStringLiteral("Couldn’t open ") + name, result.error().description(), true);
        return;
    }
    capture::CapturedFrame frame;
    frame.image = result->image;
    frame.scale = result->scale;
    frame.source = parts_.engine.catalogue().makeFileSource(url);
    openMarkup(frame, origin, arm, std::nullopt);
    // With waiting at 1 the note says "the other one", with 3 it says "the other 3". The name and
    // the number go into one arg() call, which fills both places at once, so a file name
    // containing "%2" is not filled in itself.
    if (waiting >= 1 && window_)
        parts_.showNote(
            QStringLiteral("One picture at a time"),
            waiting == 1
                ? name + QStringLiteral(" is open. Open the other one after it.")
                : QStringLiteral("%1 is open. Open the other %2 after it.").arg(name, QString::number(waiting)),
            true);
}

void MarkupCommands::openMarkup(const capture::CapturedFrame& frame, std::optional<qint64> origin,
                                const capture::CaptureDelivery::ArmPaste& arm,
                                const std::optional<capture::CaptureRevision>& revision)
{
    assertMainThread();
    // Each way into marking up ends here, and this check keeps it to one window at a time.
    if (window_)
        return;
    auto context = std::make_shared<Context>();
    context->delivery = &parts_.delivery;
    context->source = frame.source;
    context->revision = revision;
    context->arm = arm;
    parts_.notes.hide();
    // The picker is used without a check, so parts_.picker must be set before a markup window can
    // open.
    const QString destination = parts_.picker->destinationText();
    // Each callback makes its own guard: GCC 12 takes a copy of one shared guard, made after another
    // copy's destruction, for a use after free.
    window_ = std::make_unique<MarkupWindow>(
        parts_.services, frame, destination, parts_.delivery.record().numberTrail(), origin,
        [self = QPointer<MarkupCommands>(this), context](std::optional<capture::CapturedFrame> result) {
            if (self)
                self->finished(result, context);
        });
    // Set, like the menu keys below, before show(), so that both are in place once the window can
    // be used.
    window_->handBack = [self = QPointer<MarkupCommands>(this)](qint64 processID) {
        if (self)
            self->parts_.services.panelWindows.handBack(processID);
    };
    // Closing the markup window with the menu's key is its Cancel.
    parts_.windows.installMenuKeys(window_->panel(), [markup = QPointer<MarkupWindow>(window_.get())] {
        if (markup)
            markup->cancel();
    });
    window_->show();
}

void MarkupCommands::markupFromPicker(const capture::CapturedFrame& frame, const capture::CaptureDelivery::ArmPaste& arm)
{
    // The exchange takes returnTo and clears it, so a later markup cannot return to the
    // application of this one.
    openMarkup(frame, std::exchange(parts_.picker->returnTo, std::nullopt), arm, std::nullopt);
}

void MarkupCommands::finished(const std::optional<capture::CapturedFrame>& frame,
                              const std::shared_ptr<Context>& context)
{
    if (!frame) {
        drop();
        parts_.notes.showUsageNote();
        return;
    }
    // No value means that no delivery is under way to call back, so the failure is reported here.
    // Otherwise the delivery calls copyFinished() itself. The test is for a missing value: a
    // number 0 would still count as started.
    if (!deliver(*frame, context))
        copyFinished(false);
}

std::optional<int> MarkupCommands::deliver(const capture::CapturedFrame& frame, const std::shared_ptr<Context>& context)
{
    if (!context->delivery)
        return std::nullopt;
    const QPointer<MarkupCommands> self(this);
    return context->delivery->deliverMarkup(
        frame, context->source, context->revision ? context->revision->files : nullptr, context->arm,
        [self](bool ok) {
            if (self)
                self->copyFinished(ok);
        },
        context->delivered);
}

void MarkupCommands::copyFinished(bool ok)
{
    // The window hears the result first, because drop() clears window_.
    if (window_)
        window_->copyFinished(ok);
    if (ok) {
        drop();
        parts_.notes.showUsageNote();
        return;
    }
    // The picture was not copied, so a paste prepared for it must not go ahead. The window and its
    // context stay, which is what lets the next Copy try again.
    parts_.paster.cancel();
    parts_.showNote(QStringLiteral("Couldn’t copy the picture"),
                    QStringLiteral("Your marks are still here. Try Copy again."), true);
}

// window_ is null as soon as this returns, so another picture can be opened before the old window
// has been deleted.
void MarkupCommands::drop()
{
    // The window may be inside its own callback: it goes once that has returned.
    if (window_)
        window_.release()->deleteLater();
}

} // namespace shell
