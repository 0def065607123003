/*
 * Follows one draft's message from sending to its end. submit keeps the message, enters the
 * sending phase and gives the outbox a callback whose answer picks the next phase;
 * deliveryFinished brings the result of a later attempt. Each change of phase goes through
 * setPhase, which announces it.
 */
#include "services/FeedbackDelivery.h"

#include "platform/Clock.h"
#include "platform/StoredKeys.h"
#include "services/FeedbackOutbox.h"

#include <QPointer>

namespace services {

using PhaseKind = FeedbackDelivery::Phase::Kind;

FeedbackDelivery::FeedbackDelivery(FeedbackOutbox& outbox, platform::Defaults& defaults, platform::Clock& clock)
    : outbox_(outbox), defaults_(defaults), clock_(clock)
{
}

void FeedbackDelivery::setPhase(Phase phase)
{
    phase_ = std::move(phase);
    Q_EMIT changed();
}

void FeedbackDelivery::submit(const FeedbackMessage& message, std::function<void()> saveFailed)
{
    // Kept before the phase changes, so that whoever hears changed already finds the new message.
    message_ = message;
    setPhase(Phase::of(PhaseKind::sending));
    // The answer may come after this object is gone. The guard then drops it before saveFailed
    // runs, as that callback may refer to the owner.
    const auto done = [guard = QPointer(this), sent = message, saveFailed = std::move(saveFailed)](auto result) {
        if (!guard)
            return;
        if (!result) {
            // Runs first so that the change of phase also announces what saveFailed has set.
            saveFailed();
            guard->setPhase(Phase::of(PhaseKind::writing));
            return;
        }
        // Recorded even when the phase has moved on, because the outbox holds the message either
        // way.
        guard->stored_ = sent.id;
        // A phase settled in the meantime must not be overwritten by this late answer.
        if (guard->phase_.kind != PhaseKind::sending)
            return;
        switch (*result) {
        case FeedbackOutcome::sent: guard->markSent(sent); return;
        case FeedbackOutcome::offline:
        case FeedbackOutcome::pending: guard->setPhase(Phase::of(PhaseKind::waiting)); return;
        case FeedbackOutcome::busy:
        case FeedbackOutcome::refused:
        case FeedbackOutcome::unavailable:
        // Kept in the outbox, but no retry will help by itself: the user decides.
        case FeedbackOutcome::noService:
        case FeedbackOutcome::insecure: guard->setPhase(Phase::failedWith(*result)); return;
        }
    };
    outbox_.submit(message, done, stored_);
}

void FeedbackDelivery::markSent(const FeedbackMessage& message)
{
    // An empty address leaves the remembered one as it was.
    if (!message.replyTo.isEmpty())
        defaults_.setValue(platform::stored::feedbackReplyTo, message.replyTo);
    setPhase(Phase::sentAt(clock_.now()));
}

std::optional<QUuid> FeedbackDelivery::pendingMessageID() const
{
    if ((phase_.kind == PhaseKind::sending || phase_.kind == PhaseKind::waiting) && message_)
        return message_->id;
    return std::nullopt;
}

void FeedbackDelivery::deliveryFinished(const QUuid& id, FeedbackOutcome outcome)
{
    // No pending message equals no id, so a report is ignored once the phase is settled. A match
    // also proves that message_ is set for the use below.
    if (pendingMessageID() != id)
        return;
    if (outcome == FeedbackOutcome::sent)
        markSent(*message_);
    else
        setPhase(Phase::failedWith(outcome));
}

void FeedbackDelivery::withdrawQueued()
{
    if (phase_.kind == PhaseKind::failed && message_ && FeedbackOutbox::keepsMessage(phase_.outcome))
        outbox_.remove(message_->id);
}

void FeedbackDelivery::stopRetrying()
{
    if (phase_.kind != PhaseKind::waiting || !message_)
        return;
    // message_ stays set, so sending the same content again can be recognised as the same message.
    outbox_.remove(message_->id);
    setPhase(Phase::of(PhaseKind::writing));
}

} // namespace services
