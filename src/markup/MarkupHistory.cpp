/*
 * Keeps undo and redo as stacks of whole documents around the current one. The record methods
 * prepare a changed copy, and commit decides whether it is dropped, merged into the open gesture
 * or made a new step. Stepping through the stacks closes the gesture, so a later edit with the
 * same id starts a step of its own.
 */
#include "markup/MarkupHistory.h"

#include "markup/MarkupGeometry.h"

#include <algorithm>

namespace markup {

void MarkupHistory::commit(const GestureID& id, MarkupDocument copy)
{
    if (copy == current)
        return;
    // The gesture's first edit already put the starting document on past, so later ones only
    // replace current.
    if (gesture && id && *id == gesture->id && !past.isEmpty()) {
        if (copy == past.last()) {
            // Back where the gesture began: no step, and the redo it discarded returns.
            past.removeLast();
            future = std::move(gesture->previousRedo);
            gesture.reset();
        }
        current = std::move(copy);
        return;
    }
    // The redo stack must move into the gesture before it is cleared below. Without an id it is
    // gone for good.
    if (id)
        gesture = Gesture{*id, std::move(future)};
    else
        gesture.reset();
    past.append(std::move(current));
    future.clear();
    current = std::move(copy);
}

const MarkupDocument& MarkupHistory::slidingBase(const GestureID& id) const
{
    // Where the gesture began, so that a slider dragged back to its start can restore the
    // backdrop's on state too and the step vanishes. The reference holds only until the next
    // commit.
    if (gesture && id && *id == gesture->id && !past.isEmpty())
        return past.last();
    return current;
}

void MarkupHistory::recordCrop(const GestureID& id, const std::optional<QRectF>& rect)
{
    using namespace geometry;
    std::optional<QRectF> crop;
    if (rect) {
        const QRectF picture(QPointF(0, 0), current.size);
        std::optional<QRectF> r = intersection(*rect, picture);
        // Rounding outwards can pass the picture's edge, hence the second clipping.
        if (r)
            r = intersection(integral(*r), picture);
        // With a unit of 2, a side under 32 pixels is too small and the current crop stays.
        const double least = 16 * current.unit;
        if (!r || isEmpty(*r) || r->width() < least || r->height() < least)
            crop = current.crop;
        else if (!same(*r, picture))
            crop = r;
    }
    if (same(crop, current.crop))
        return;
    record(id, [&](MarkupDocument& d) { d.crop = crop; });
}

void MarkupHistory::recordBackdropToggle(const GestureID& id)
{
    record(id, [](MarkupDocument& d) { d.backdropOn = !d.backdropOn; });
}

void MarkupHistory::recordCustomLook(const GestureID& id)
{
    recordBackdrop(id, [](Backdrop& b) { b.look = BackdropLook::custom; });
}

void MarkupHistory::recordCustomLookSliding(const GestureID& id)
{
    recordBackdropSliding(id, [](Backdrop& b) { b.look = BackdropLook::custom; });
}

void MarkupHistory::recordFirstNumber(const GestureID& id, int value)
{
    // The limit is applied last and so wins over the lower bound of 1. From 100 number marks on,
    // the first number is always 1.
    const int f = current.numberMarkCount() < 100 ? std::min(current.firstNumberLimit(), std::max(1, value)) : 1;
    record(id, [f](MarkupDocument& d) {
        d.firstNumber = f;
        d.renumber();
    });
}

void MarkupHistory::stepAcross(QList<MarkupDocument>& from, QList<MarkupDocument>& to)
{
    if (from.isEmpty())
        return;
    to.append(std::move(current));
    current = from.takeLast();
    gesture.reset();
}

void MarkupHistory::undo()
{
    stepAcross(past, future);
}
void MarkupHistory::redo()
{
    stepAcross(future, past);
}

void NumberStepPress::step(MarkupHistory& live, int delta) const
{
    // Computed from what is shown, recorded on the press's snapshot.
    const int requested = live.current.firstNumber + delta;
    // Starting at 3, the first repeat records 4 and the next 5, both on the snapshot, so a single
    // undo returns to 3. Without a begun press, each call is its own step.
    MarkupHistory next = initial_.value_or(live);
    next.recordFirstNumber(std::nullopt, requested);
    live = std::move(next);
}

} // namespace markup
