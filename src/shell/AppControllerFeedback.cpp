// The feedback window and the outbox's later reports.
#include "shell/AppController.h"

#include "look/KeyFace.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackMail.h"
#include "services/FeedbackOutbox.h"
#include "services/FeedbackView.h"
#include "services/MailComposer.h"
#include "services/ServiceEndpoint.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

namespace shell {

namespace {

// "6.1.0" of the running kernel: the part of its release that is numbers.
QString systemVersionText()
{
    // A release such as "6.8-rc1" has no third number: its capture is empty, toInt() makes that 0,
    // and the result is 6, 8, 0. Text after the numbers is ignored.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    // A release that doesn't begin with two numbers joined by a dot is reported as 0, 0, 0.
    if (!match.hasMatch())
        return services::osVersionText(0, 0, 0);
    return services::osVersionText(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace

services::FeedbackDetails AppController::feedbackDetails() const
{
    const QString version = QCoreApplication::applicationVersion();
    QString shortcut;
    const auto& bindings = hotkeys_.bindings();
    // With no key bound to the chooser, the shortcut stays empty in the report.
    if (auto it = bindings.find(HotKeys::Action::chooser); it != bindings.end())
        shortcut = look::Shortcut::symbolText(it->second, &services_.keyboardLayout);
    // Filled by position: the order must match the fields of FeedbackDetails, and two strings
    // swapped by mistake would still compile.
    return {version.isEmpty() ? QStringLiteral("0.0.0") : version,
            QStringLiteral(QUILLBOX_BUILD).isEmpty() ? QStringLiteral("0") : QStringLiteral(QUILLBOX_BUILD),
            systemVersionText(),
            QStringLiteral("active"),
            capture::rawValue(preferences_.format()).toUpper(),
            shortcut};
}

void AppController::showFeedbackWindow()
{
    assertMain();
    if (QWidget* window = windows_.window(WindowPresenter::feedback); window && window->isVisible()) {
        WindowPresenter::raise(window);
        return;
    }
    if (!feedbackOutbox_)
        return;
    using Kind = services::FeedbackDraft::Phase::Kind;
    // An unsent draft is kept, so reopening the window goes on with it. A draft that is waiting or
    // sent is replaced by a new one.
    if (!feedback_ || feedback_->phase().kind == Kind::waiting || feedback_->phase().kind == Kind::sent) {
        std::optional<capture::CapturedFrame> frame;
        std::optional<QDateTime> taken;
        // The frame and its time are taken together, so the draft gets both or neither. They are
        // the last capture as it stood when the draft was made; a later capture doesn't change a
        // kept draft.
        if (lastCapture_) {
            frame = lastCapture_->frame;
            taken = lastCapture_->taken;
        }
        feedback_ = std::make_unique<services::FeedbackDraft>(
            feedbackDetails(), std::nullopt, frame, taken,
            services::FeedbackDraft::Context{*feedbackOutbox_, services_.defaults, services_.clock, {}});
    }
    const QPointer<AppController> self(this);
    services::FeedbackView::Actions actions;
    actions.close = [self] {
        if (self)
            self->closeWindow(WindowPresenter::feedback);
    };
    actions.discard = [self] {
        if (!self)
            return;
        // The view that asked is still on the stack: the draft goes once it has returned.
        if (auto* dropped = self->feedback_.release())
            dropped->deleteLater();
        self->closeWindow(WindowPresenter::feedback);
    };
    // Without a support address the action stays unset; feedbackFinished leaves out its e-mail
    // button by the same test.
    if (!services::feedbackSupportAddress().isEmpty())
        actions.sendByEmail = [](const services::FeedbackMessage& message) { return sendFeedbackByEmail(message); };
    services::FeedbackDraft& draft = *feedback_;
    QWidget* window = windows_.present(WindowPresenter::feedback, QStringLiteral("Write to Ozry"), [&draft, actions, this] {
        return new services::FeedbackView(draft, actions, services::ServiceEndpoint::configured().base().host(),
                                          services_.clock);
    }, false);
    // Banners, chips and warnings come and go: the window follows its content's size.
    followContentSize(window);
}

bool AppController::sendFeedbackByEmail(const services::FeedbackMessage& message)
{
    // One composer, built on first use and kept until the program ends. The method uses nothing of
    // the controller, so a note's button can call it without holding one.
    static services::MailComposerXdg composer;
    return services::FeedbackMailer(composer).sendFeedbackByMail(message);
}

void AppController::feedbackFinished(const services::FeedbackMessage& message, services::FeedbackOutcome outcome)
{
    assertMain();
    // The outcome reaches the draft only if it is the message this draft waits for. With the
    // window visible that is enough; if the window is closed, or the draft is a different one, the
    // notes below report the outcome instead.
    if (feedback_ && feedback_->pendingMessageID() == message.id) {
        feedback_->deliveryFinished(message.id, outcome);
        if (QWidget* window = windows_.window(WindowPresenter::feedback); window && window->isVisible())
            return;
    }
    if (outcome == services::FeedbackOutcome::sent) {
        showNote(QStringLiteral("Message sent"), QStringLiteral("The mail service accepted your message to Ozry."), true);
        return;
    }
    const QString host = services::ServiceEndpoint::configured().base().host();
    std::shared_ptr<NoticeButton> button;
    // The button carries its own copy of the message, so it still sends the right text after the
    // draft has been replaced. Without a support address the note has no button.
    if (!services::feedbackSupportAddress().isEmpty())
        button = std::make_shared<NoticeButton>(QStringLiteral("Send by Email…"), [message] { sendFeedbackByEmail(message); });
    // Only a refusal is worded as one; every other outcome that isn't sent reads as no answer. An
    // empty host name is replaced by a general phrase so the sentence keeps its subject.
    showNote(QStringLiteral("Couldn’t send your message to Ozry"),
             (host.isEmpty() ? QStringLiteral("The maker’s web service") : host)
                 + (outcome == services::FeedbackOutcome::refused ? QStringLiteral(" didn’t accept it.")
                                                                  : QStringLiteral(" didn’t answer.")),
             false,
             std::move(button));
}

} // namespace shell
