#pragma once

#include "services/FeedbackDraft.h"

class QHBoxLayout;
class QWidget;

namespace services {

class FeedbackButton;

// The feedback form's row of buttons, and which of them each phase shows: a failed attempt offers
// mail (where there is an address), Try Again unless a retry cannot help, and a way to throw the
// draft away: Cancel where its title fits beside the others, else a cross of the same meaning.
struct FeedbackButtons {
    QHBoxLayout* row = nullptr;
    FeedbackButton* addFile = nullptr;
    FeedbackButton* stopRetrying = nullptr;
    FeedbackButton* cancel = nullptr;
    FeedbackButton* discard = nullptr;
    FeedbackButton* mailPrimary = nullptr;
    FeedbackButton* mailPlate = nullptr;
    FeedbackButton* send = nullptr;
    FeedbackButton* close = nullptr;

    // The buttons in their row, made as children of parent; nothing is connected yet.
    static FeedbackButtons make(QWidget* parent);
    // Shows the buttons of the draft's phase in a row of rowWidth; canMail: there is an address to
    // mail to. True when the row offers Close, which Return then presses.
    bool showPhase(const FeedbackDraft& draft, bool canMail, int rowWidth);
};

} // namespace services
