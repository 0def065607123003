#pragma once

#include "services/FeedbackMessage.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace platform {
class Clock;
class Defaults;
} // namespace platform

namespace services {

class FeedbackOutbox;

// Where sending a draft's message stands: the message handed to the outbox, the phase it is in,
// and the outbox's reports that move it on. Main thread only.
class FeedbackDelivery final : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { sent, failed, writing, sending, waiting };
        Kind kind = Kind::writing;
        QDateTime date;                                  // sent
        FeedbackOutcome outcome = FeedbackOutcome::sent; // failed

        static Phase sentAt(QDateTime date) { return {Kind::sent, std::move(date), FeedbackOutcome::sent}; }
        static Phase failedWith(FeedbackOutcome outcome) { return {Kind::failed, {}, outcome}; }
        static Phase of(Kind kind) { return {kind, {}, FeedbackOutcome::sent}; }

        bool operator==(const Phase& other) const
        {
            return kind == other.kind && (kind != Kind::sent || date == other.date)
                   && (kind != Kind::failed || outcome == other.outcome);
        }
    };

    FeedbackDelivery(FeedbackOutbox& outbox, platform::Defaults& defaults, platform::Clock& clock);

    const Phase& phase() const { return phase_; }
    // The last message handed to the outbox.
    const std::optional<FeedbackMessage>& message() const { return message_; }

    // Keeps the message and hands it to the outbox, which tries it once. When the outbox cannot save
    // it, saveFailed runs before the phase goes back to writing.
    void submit(const FeedbackMessage& message, std::function<void()> saveFailed);
    void stopRetrying();
    // The message went another way (by email): a copy the outbox still keeps from a failed first
    // attempt must not follow it later.
    void withdrawQueued();
    std::optional<QUuid> pendingMessageID() const;
    void deliveryFinished(const QUuid& id, FeedbackOutcome outcome);
    void markSent(const FeedbackMessage& message);

Q_SIGNALS:
    void changed();

private:
    void setPhase(Phase phase);

    Phase phase_;
    std::optional<FeedbackMessage> message_;
    // The last message the outbox stored for this draft: an edited version replaces it there.
    std::optional<QUuid> stored_;
    FeedbackOutbox& outbox_;
    platform::Defaults& defaults_;
    platform::Clock& clock_;
};

} // namespace services
