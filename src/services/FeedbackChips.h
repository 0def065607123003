#pragma once

#include "services/FeedbackDraft.h"

#include <QWidget>

namespace services {

class ChipFlow;

// The row of attachment chips under the message: the last capture (attached, or offered by a
// button) and one chip per attached file, each with its size and a remove mark. It shows the
// rule above it only while there is a chip.
class FeedbackChips final : public QWidget {
    Q_OBJECT
public:
    FeedbackChips(FeedbackDraft& draft, QWidget* rule, QWidget* parent = nullptr);

    // Builds the chips again when what they show changed; Tab then goes from `before` through the
    // chips to `after`.
    void rebuild(QWidget* before, QWidget* after);

private:
    // What the chips are built from, so that typing does not rebuild them.
    QString key() const;
    QWidget* newChip(bool danger);
    void addCaptureChip(const FeedbackDraft::Capture& capture);
    void addAttachCaptureButton(const QImage& image);
    void addFileChip(const FeedbackDraft::Attached& file);

    FeedbackDraft& draft_;
    QWidget* rule_;
    ChipFlow* flow_ = nullptr;
    QString key_;
};

} // namespace services
