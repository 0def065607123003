#pragma once

#include "markup/BackdropEditing.h"
#include "markup/CaptureFacts.h"
#include "markup/MarkupChoices.h"
#include "markup/PublishedHistory.h"

#include <QObject>

#include <functional>
#include <optional>

namespace markup {

// The state of one markup window: the facts of the capture, the undo history of its document, the
// choices the views share and the backdrop. Views read the state and change the document only through
// the operations, so that each change is one undo step and the stored backdrop settings follow the
// document shown. `changed` follows every change of any of them.
class MarkupEditor : public QObject {
    Q_OBJECT
public:
    using GestureID = MarkupHistory::GestureID;

    MarkupEditor(const platform::Services& services, capture::CapturedFrame frame,
                 std::optional<capture::NumberTrail> trail, QObject* parent = nullptr);
    ~MarkupEditor() override;

    const platform::Services& services() const { return services_; }
    const capture::CapturedFrame& frame() const { return facts_.frame(); }
    const CaptureFacts& facts() const { return facts_; }
    const MarkupHistory& history() const { return history_.history(); }
    const MarkupDocument& document() const { return history_.document(); }
    MarkupChoices& choices() { return choices_; }
    const MarkupChoices& choices() const { return choices_; }
    BackdropEditing& backdrop() { return backdrop_; }
    const BackdropEditing& backdrop() const { return backdrop_; }

    // Document operations: each is at most one undo step.
    void select(std::optional<QUuid> id);
    // These also change the selected mark when it carries a colour or is a blur.
    void setColor(MarkColor color);
    void setCover(bool cover);
    void updateMark(const Mark& mark);
    // Beeps, and changes nothing, when the document refuses the mark.
    void addMark(const Mark& mark);
    void removeMark(const QUuid& id);
    void setCrop(const std::optional<QRectF>& rect);
    void setFirstNumber(int value);
    void continueNumbering();
    // One press or repeat of the first-number stepper; a held press stays one undo step.
    void stepFirstNumber(int step, const NumberStepPress& press);
    void undo();
    void redo();

    std::optional<MarkupDocument::Offer> continuationOffer(const QDateTime& now) const;

Q_SIGNALS:
    void historyChanged();
    void changed();

private:
    void editSelected(const std::function<void(Mark&)>& edit);

    platform::Services services_;
    CaptureFacts facts_;
    PublishedHistory history_;
    MarkupChoices choices_;
    BackdropEditing backdrop_;
};

} // namespace markup
