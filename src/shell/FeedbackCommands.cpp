// The feedback window and the outbox's later reports.
#include "shell/FeedbackCommands.h"

#include "look/KeyFace.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackMail.h"
#include "services/FeedbackOutbox.h"
#include "services/FeedbackUpload.h"
#include "services/FeedbackView.h"
#include "services/MailComposer.h"
#include "services/ServiceEndpoint.h"
#include "shell/DeliveryFollowUps.h"
#include "shell/ShellParts.h"
#include "shell/WindowCommands.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

#include <chrono>

namespace shell {

namespace {

// "6.1.0" of the running kernel: the part of its release that is numbers.
QString systemVersionText()
{
    // The pattern is anchored at the start and its third number is optional: "6.8.0-45-generic"
    // gives 6, 8 and 0, and "6.8-rc1" gives 6 and 8, with 0 for the third because toInt() of an
    // unmatched group's empty text is 0.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return services::osVersionText(0, 0, 0);
    return services::osVersionText(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace

FeedbackCommands::FeedbackCommands(ShellParts& parts, DeliveryFollowUps& deliveries, QObject* parent)
    : QObject(parent), parts_(parts), deliveries_(deliveries)
{
}

// Defined here, where the outbox and draft types are complete: the header only declares them, and
// the unique_ptr members need the full types to delete them.
FeedbackCommands::~FeedbackCommands() = default;

void FeedbackCommands::startOutbox()
{
    using services::FeedbackOutbox;
    platform::Services& services = parts_.services;
    outbox_ = std::make_unique<FeedbackOutbox>(
        FeedbackOutbox::defaultFolder(), std::chrono::seconds(600),
        services::deliverFeedback(services::ServiceEndpoint::configured(), services.clock, this), services.clock);
    // Set before start(), whose first pass may already finish a message left in the folder.
    outbox_->onFinished = [this](const services::FeedbackMessage& message, services::FeedbackOutcome outcome) {
        feedbackFinished(message, outcome);
    };
    outbox_->start(&services.networkWatch);
    services::FeedbackMailer::removeOldAttachments();
}

services::FeedbackDetails FeedbackCommands::details() const
{
    const QString version = QCoreApplication::applicationVersion();
    QString shortcut;
    const auto& bindings = parts_.hotkeys.bindings();
    if (auto it = bindings.find(prefs::HotKeys::Action::chooser); it != bindings.end())
        shortcut = look::Shortcut::symbolText(it->second, &parts_.services.keyboardLayout);
    // These values fill FeedbackDetails by position, so their order must follow that type. An
    // empty version or build number is replaced by "0.0.0" or "0".
    return {version.isEmpty() ? QStringLiteral("0.0.0") : version,
            QStringLiteral(QUILLBOX_BUILD).isEmpty() ? QStringLiteral("0") : QStringLiteral(QUILLBOX_BUILD),
            systemVersionText(),
            QStringLiteral("active"),
            capture::rawValue(parts_.preferences.format()).toUpper(),
            shortcut};
}

void FeedbackCommands::showFeedbackWindow()
{
    assertMainThread();
    WindowPresenter& windows = parts_.windows;
    // A window already on screen is only brought forward, which leaves its draft as it is, even
    // one that was sent or is waiting.
    if (QWidget* window = windows.window(WindowPresenter::feedback); window && window->isVisible()) {
        WindowPresenter::raise(window);
        return;
    }
    // Before startOutbox() there is no outbox for a new draft to refer to, so the command does
    // nothing.
    if (!outbox_)
        return;
    using Kind = services::FeedbackDraft::Phase::Kind;
    // A draft in another phase, such as a failed one, is kept, so reopening the window brings it
    // back. Once a waiting draft has been replaced, the outbox's report no longer matches draft_,
    // and feedbackFinished() shows a note instead.
    if (!draft_ || draft_->delivery().phase().kind == Kind::waiting || draft_->delivery().phase().kind == Kind::sent) {
        std::optional<capture::CapturedFrame> frame;
        std::optional<QDateTime> taken;
        // With no last capture, or one whose pixels cannot be read back, the draft is made without
        // a frame and time.
        if (const std::optional<LastCapture>& last = deliveries_.lastCapture()) {
            frame = last->frame;
            taken = last->taken;
        }
        draft_ = std::make_unique<services::FeedbackDraft>(
            details(), std::nullopt, frame, taken,
            services::FeedbackDraft::Context{*outbox_, parts_.services.defaults, parts_.services.clock, {}});
    }
    const QPointer<FeedbackCommands> self(this);
    services::FeedbackView::Actions actions;
    actions.close = [self] {
        if (self)
            self->parts_.windows.close(WindowPresenter::feedback);
    };
    actions.discard = [self] {
        if (!self)
            return;
        // The view that asked is still on the stack: the draft goes once it has returned.
        if (auto* dropped = self->draft_.release())
            dropped->deleteLater();
        // draft_ is already null here, so the next showFeedbackWindow() starts a new draft, while
        // the close action leaves draft_ as it is.
        self->parts_.windows.close(WindowPresenter::feedback);
    };
    if (!services::feedbackSupportAddress().isEmpty())
        actions.sendByEmail = &FeedbackCommands::sendByEmail;
    // The view refers to the draft object itself, not to draft_, so code that releases draft_ must
    // keep the object alive until the view has finished with it.
    services::FeedbackDraft& draft = *draft_;
    QWidget* window = windows.present(
        WindowPresenter::feedback, QStringLiteral("Write to Ozry"),
        [&draft, actions, this] {
            return new services::FeedbackView(draft, actions, services::ServiceEndpoint::configured().base().host(),
                                              parts_.services.clock);
        },
        false);
    // Banners, chips and warnings come and go: the window follows its content's size.
    WindowCommands::followContentSize(window);
}

void FeedbackCommands::sendByEmail(const services::FeedbackMessage& message, std::function<void(bool taken)> done)
{
    // Static, because the mailer is a temporary that goes at the end of the statement below, while
    // done may be called later.
    static services::MailComposerXdg composer;
    services::FeedbackMailer(composer).sendFeedbackByMail(message, std::move(done));
}

void FeedbackCommands::sendFinishedByEmail(const services::FeedbackMessage& message)
{
    // The message is copied into the callback, as the caller's may be gone by the time the answer
    // comes.
    sendByEmail(message, [self = QPointer(this), message](bool taken) {
        if (!self)
            return;
        // Outbox and draft keep what they hold, and the note offers the mail button again.
        if (!taken) {
            self->showMailNote(
                message,
                QStringLiteral("No mail app could open a draft. Set one up in your mail app, or try again later."));
            return;
        }
        // Mailed: neither a copy in the outbox nor the draft that holds it may send it again.
        if (self->outbox_)
            self->outbox_->remove(message.id);
        // The draft goes only when it holds this very message and has failed; one started since
        // for another message stays.
        const services::FeedbackDraft* draft = self->draft_.get();
        if (draft && draft->delivery().message() && draft->delivery().message()->id == message.id
            && draft->delivery().phase().kind == services::FeedbackDraft::Phase::Kind::failed) {
            self->parts_.windows.close(WindowPresenter::feedback);
            self->draft_.release()->deleteLater();
        }
    });
}

void FeedbackCommands::showMailNote(const services::FeedbackMessage& message, const QString& detail)
{
    // Stays null when there is no address to write to, and the note then has no button.
    std::shared_ptr<NoteButton> button;
    if (!services::feedbackSupportAddress().isEmpty())
        button = std::make_shared<NoteButton>(QStringLiteral("Send by Email…"), [self = QPointer(this), message] {
            if (self)
                self->sendFinishedByEmail(message);
        });
    parts_.showNote(QStringLiteral("Couldn’t send your message to Ozry"), detail, false, std::move(button));
}

void FeedbackCommands::feedbackFinished(const services::FeedbackMessage& message, services::FeedbackOutcome outcome)
{
    assertMainThread();
    // The draft gets the outcome even when its window is closed. With the window visible the
    // report ends there; otherwise, or when the draft does not wait for this message, a note
    // carries it.
    if (draft_ && draft_->delivery().pendingMessageID() == message.id) {
        draft_->delivery().deliveryFinished(message.id, outcome);
        if (QWidget* window = parts_.windows.window(WindowPresenter::feedback); window && window->isVisible())
            return;
    }
    if (outcome == services::FeedbackOutcome::sent) {
        parts_.showNote(QStringLiteral("Message sent"),
                        QStringLiteral("The mail service accepted your message to Ozry."), true);
        return;
    }
    const QString host = services::ServiceEndpoint::configured().base().host();
    showMailNote(message, (host.isEmpty() ? QStringLiteral("The maker’s web service") : host)
                              + QStringLiteral(" didn’t accept it."));
}

} // namespace shell
