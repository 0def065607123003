/*
 * Carries out the markup window's operations on three shared pieces of state: the capture's facts,
 * the published undo history and the views' choices. An edit here runs on a copy of the history,
 * which PublishedHistory then takes over whole and announces, and the constructor relays that to
 * the views. The edits carry no gesture id, so they never merge with one another. Operations that
 * can make a mark disappear also keep the selection from naming a mark that is gone.
 */
#include "markup/MarkupEditor.h"

#include "platform/Beeper.h"
#include "platform/Clock.h"

namespace markup {

// The members are built in header order, which matters here: the history's first document reads
// the frame that facts_ has just taken over, and backdrop_ is handed the history, choices and
// facts before it.
MarkupEditor::MarkupEditor(const platform::Services& services, capture::CapturedFrame frame,
                           std::optional<capture::NumberTrail> trail, QObject* parent)
    : QObject(parent), services_(services), facts_(services, std::move(frame), std::move(trail)),
      history_(services.defaults, MarkupDocument::forPicture(QSizeF(facts_.frame().image.size()), facts_.frame().scale,
                                                             loadBackdrop(services.defaults))),
      backdrop_(history_, choices_, facts_, services.defaults)
{
    // A history change sends historyChanged before the general changed; choices and facts send
    // only the latter.
    connect(&history_, &PublishedHistory::changed, this, [this] {
        Q_EMIT historyChanged();
        Q_EMIT changed();
    });
    connect(&choices_, &MarkupChoices::changed, this, &MarkupEditor::changed);
    connect(&facts_, &CaptureFacts::trailChanged, this, &MarkupEditor::changed);
    connect(&facts_, &CaptureFacts::textLinesChanged, this, &MarkupEditor::changed);
}

MarkupEditor::~MarkupEditor() = default;

void MarkupEditor::select(std::optional<QUuid> id)
{
    choices_.assignSelection(id);
    if (const std::optional<Mark> mark = document().findMark(id))
        choices_.adopt(*mark);
}

// Edits a copy of the selected mark and stores it through updateMark. Without a selected mark
// nothing is recorded, and an edit that leaves the document equal adds no undo step.
void MarkupEditor::editSelected(const std::function<void(Mark&)>& edit)
{
    std::optional<Mark> mark = document().findMark(choices_.selection());
    if (!mark)
        return;
    edit(*mark);
    updateMark(*mark);
}

void MarkupEditor::setColor(MarkColor color)
{
    choices_.assignColor(color);
    // The colour is already kept as the choice, so it holds even when no mark is selected or the
    // selected one has no colour.
    editSelected([color](Mark& m) {
        if (isColored(m.shape()))
            m.setColor(color);
    });
}

void MarkupEditor::setCover(bool cover)
{
    choices_.assignCover(cover);
    editSelected([cover](Mark& m) {
        if (const BlurShape* blur = m.as<BlurShape>()) {
            BlurShape shape = *blur;
            shape.cover = cover;
            m.setShape(shape);
        }
    });
}

void MarkupEditor::updateMark(const Mark& mark)
{
    history_.record([&](MarkupHistory& h) { h.record(std::nullopt, [&](MarkupDocument& d) { d.replaceMark(mark); }); });
}

void MarkupEditor::addMark(const Mark& mark)
{
    // Tried on a private copy rather than through history_.record, which would assign and announce
    // the history even when the document refuses the mark.
    MarkupHistory next = history();
    bool added = false;
    next.record(std::nullopt, [&](MarkupDocument& d) { added = d.addMark(mark); });
    if (!added) {
        services_.beeper.beep();
        return;
    }
    history_.assign(std::move(next));
}

void MarkupEditor::removeMark(const QUuid& id)
{
    // Deselected before the history changes, so that listeners to that change do not find a
    // selection naming the removed mark.
    if (choices_.selection() == id)
        choices_.assignSelection(std::nullopt);
    history_.record([&](MarkupHistory& h) { h.record(std::nullopt, [&](MarkupDocument& d) { d.removeMark(id); }); });
}

void MarkupEditor::setCrop(const std::optional<QRectF>& rect)
{
    history_.record([&](MarkupHistory& h) { h.recordCrop(std::nullopt, rect); });
}

void MarkupEditor::setFirstNumber(int value)
{
    history_.record([&](MarkupHistory& h) { h.recordFirstNumber(std::nullopt, value); });
}

void MarkupEditor::continueNumbering()
{
    // Worked out afresh, since an offer depends on the current time and first number. With none
    // left, the number stays as it is, but the choice still closes.
    const std::optional<MarkupDocument::Offer> offer = continuationOffer(services_.clock.now());
    history_.record([&](MarkupHistory& h) {
        if (offer)
            h.recordFirstNumber(std::nullopt, offer->number);
    });
    choices_.setChoosingFirstNumber(false);
}

void MarkupEditor::stepFirstNumber(int step, const NumberStepPress& press)
{
    history_.record([&](MarkupHistory& h) { press.step(h, step); });
}

void MarkupEditor::undo()
{
    history_.record([](MarkupHistory& h) { h.undo(); });
    // The step may have taken the selected mark away; a selection whose mark is still there
    // survives.
    if (!document().findMark(choices_.selection()))
        choices_.assignSelection(std::nullopt);
}

void MarkupEditor::redo()
{
    history_.record([](MarkupHistory& h) { h.redo(); });
    if (!document().findMark(choices_.selection()))
        choices_.assignSelection(std::nullopt);
}

std::optional<MarkupDocument::Offer> MarkupEditor::continuationOffer(const QDateTime& now) const
{
    const std::optional<capture::NumberTrail>& trail = facts_.trail();
    if (!trail)
        return std::nullopt;
    return document().continuationOffer(now, *trail);
}

} // namespace markup
