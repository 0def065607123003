#pragma once

#include "services/FeedbackMessage.h"

#include <QObject>

#include <functional>
#include <memory>

namespace services {
class FeedbackDraft;
class FeedbackOutbox;
} // namespace services

namespace shell {

class DeliveryFollowUps;
struct ShellParts;

// "Write to Ozry…": the feedback window over the draft it keeps, and the outbox's later reports.
// Main thread only.
class FeedbackCommands final : public QObject {
public:
    FeedbackCommands(ShellParts& parts, DeliveryFollowUps& deliveries, QObject* parent = nullptr);
    ~FeedbackCommands() override;

    // Builds the outbox over its folder and starts it: one pass now, more when the network comes
    // back and while messages wait; the attachments of earlier mails go. Once, after launching.
    void startOutbox();
    // The feedback window over the kept draft, or a new one when that was sent or waits in the outbox.
    void showFeedbackWindow();
    // The outbox's report of a queued message: to its draft when that still waits for it, else a note.
    void feedbackFinished(const services::FeedbackMessage& message, services::FeedbackOutcome outcome);
    services::FeedbackDraft* draft() const { return draft_.get(); }

private:
    services::FeedbackDetails details() const;
    static void sendByEmail(const services::FeedbackMessage& message, std::function<void(bool taken)> done);
    // "Send by Email…" of the note for a message the outbox gave up on.
    void sendFinishedByEmail(const services::FeedbackMessage& message);
    // The note for a message that did not reach the service, with "Send by Email…" where mail can go.
    void showMailNote(const services::FeedbackMessage& message, const QString& detail);

    ShellParts& parts_;
    DeliveryFollowUps& deliveries_;
    std::unique_ptr<services::FeedbackOutbox> outbox_;
    // After the outbox, which it uses until it is gone.
    std::unique_ptr<services::FeedbackDraft> draft_;
};

} // namespace shell
