/*
 * Makes the form's buttons once and then only shows, hides and relabels them. make creates them as
 * children of the parent and returns plain pointers, so copying the struct copies no button.
 * showPhase reads the draft's phase, settles the other buttons first, and measures them to decide
 * between Cancel and the cross. It has to run again whenever the phase, the draft's permissions or
 * the row's width change.
 */
#include "services/FeedbackButtons.h"

#include "services/FeedbackPieces.h"

#include <QHBoxLayout>

namespace services {

using ButtonKind = FeedbackButton::Kind;
using PhaseKind = FeedbackDraft::Phase::Kind;

FeedbackButtons FeedbackButtons::make(QWidget* parent)
{
    FeedbackButtons made;
    // The row is made without a parent, so the caller has to place it in a layout.
    made.row = new QHBoxLayout;
    made.row->setSpacing(8);
    made.addFile = new FeedbackButton(QStringLiteral("Add File…"), ButtonKind::quiet, parent);
    made.addFile->face().symbol = QStringLiteral("paperclip");
    made.stopRetrying = new FeedbackButton(QStringLiteral("Stop retrying"), ButtonKind::quiet, parent);
    made.cancel = new FeedbackButton(QStringLiteral("Cancel"), ButtonKind::plate, parent);
    // This button has no label, so the accessible name and the tooltip carry its meaning.
    made.discard = new FeedbackButton(QString(), ButtonKind::quiet, parent);
    made.discard->face().symbol = QStringLiteral("xmark");
    made.discard->setAccessibleName(QStringLiteral("Discard this message"));
    made.discard->setToolTip(QStringLiteral("Discard this message"));
    // The two mail buttons differ in weight: the primary one replaces Send when a retry cannot
    // help, the plate stands beside Try Again. At most one shows at a time, and both get the same
    // object name below.
    made.mailPrimary = new FeedbackButton(QStringLiteral("Send by Email…"), ButtonKind::primary, parent);
    made.mailPlate = new FeedbackButton(QStringLiteral("Send by Email…"), ButtonKind::plate, parent);
    made.send = new FeedbackButton(QStringLiteral("Send to Ozry"), ButtonKind::primary, parent);
    made.send->face().keyed = true;
    made.send->face().cap.key = QStringLiteral("Ctrl↩");
    made.close = FeedbackButton::keyedLabel(QStringLiteral("Close"), false, ButtonKind::plate, parent);
    const std::pair<FeedbackButton*, const char*> named[] = {
        {made.addFile, "addFile"},
        {made.stopRetrying, "stopRetrying"},
        {made.cancel, "cancel"},
        {made.discard, "discard"},
        {made.mailPrimary, "sendByEmail"},
        {made.mailPlate, "sendByEmail"},
        {made.send, "send"},
        {made.close, "close"},
    };
    for (const auto& [button, name] : named)
        button->setObjectName(QString::fromLatin1(name));
    made.row->addWidget(made.addFile);
    made.row->addWidget(made.stopRetrying);
    made.row->addStretch(1);
    for (FeedbackButton* button : {made.cancel, made.discard, made.mailPrimary, made.mailPlate, made.send, made.close})
        made.row->addWidget(button);
    return made;
}

bool FeedbackButtons::showPhase(const FeedbackDraft& draft, bool canMail, int rowWidth)
{
    const FeedbackDraft::Phase& phase = draft.delivery().phase();
    const bool waiting = phase.kind == PhaseKind::waiting;
    const bool failed = phase.kind == PhaseKind::failed;
    // After these two outcomes Send is hidden and mail, if there is any, becomes the main action.
    const bool noRetry = failed
                         && (phase.outcome == FeedbackOutcome::refused || phase.outcome == FeedbackOutcome::noService);
    addFile->setVisible(!waiting);
    addFile->setEnabled(draft.canAddFile());
    stopRetrying->setVisible(waiting);
    mailPrimary->setVisible(noRetry && canMail);
    mailPlate->setVisible(failed && !noRetry && canMail);
    send->setVisible(!waiting && !noRetry);
    send->setEnabled(draft.canSend());
    // The label is settled before the size hints are added up below.
    send->face().label = phase.kind == PhaseKind::sending ? QStringLiteral("Sending…")
                         : failed                         ? QStringLiteral("Try Again")
                                                          : QStringLiteral("Send to Ozry");
    send->face().cap.onTrail = draft.canSend();
    send->refresh();
    // Without mail, a draft kept for a service leaves by Close; closing keeps it for the next opening.
    const bool closes = waiting || (noRetry && !canMail && phase.outcome == FeedbackOutcome::noService);
    close->setVisible(closes);

    // A failed draft can always be thrown away: by its title where that fits, else by the cross.
    int used = 0;
    int shown = 0;
    // isHidden tells what setVisible asked for, even before the window is on screen; isVisible
    // would then be false for each button and the sum would be 0.
    for (FeedbackButton* button : {addFile, stopRetrying, mailPrimary, mailPlate, send, close})
        if (!button->isHidden()) {
            used += button->sizeHint().width();
            ++shown;
        }
    const int spacing = row->spacing();
    // Cancel adds one more gap, hence one spacing per button already shown. With three buttons of
    // 90, 120 and 100, a spacing of 8 and a Cancel of 70, the row needs 310 + 24 + 70 = 404.
    const bool titleFits = used + shown * spacing + cancel->sizeHint().width() <= rowWidth;
    // Only a failed draft swaps Cancel for the cross; in other phases Cancel stays whatever the
    // width. While sending it is shown but disabled.
    cancel->setVisible(!waiting && (!failed || titleFits));
    cancel->setEnabled(phase.kind != PhaseKind::sending);
    discard->setVisible(failed && !titleFits);
    return closes;
}

} // namespace services
