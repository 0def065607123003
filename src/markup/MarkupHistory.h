#pragma once

#include "markup/MarkupDocument.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace markup {

// The editor's undo model: the current document with whole earlier and later ones. Every change is an
// edit applied to a copy; an edit that changes nothing is dropped, and edits carrying the same gesture
// id merge into one step.
class MarkupHistory {
public:
    // The open gesture, with the redo stack its first step emptied.
    struct Gesture {
        QUuid id;
        QList<MarkupDocument> previousRedo;
        bool operator==(const Gesture&) const = default;
    };
    using GestureID = std::optional<QUuid>;

    MarkupDocument current;
    QList<MarkupDocument> past;
    QList<MarkupDocument> future;
    std::optional<Gesture> gesture;

    explicit MarkupHistory(MarkupDocument document) : current(std::move(document)) {}

    template <class Edit>
    void record(const GestureID& id, Edit&& edit)
    {
        MarkupDocument copy = current;
        edit(copy);
        commit(id, std::move(copy));
    }
    void recordCrop(const GestureID& id, const std::optional<QRectF>& rect);
    void recordBackdropToggle(const GestureID& id);
    template <class Edit>
    void recordBackdrop(const GestureID& id, Edit&& edit)
    {
        record(id, [&](MarkupDocument& d) {
            edit(d.backdrop);
            d.backdropOn = true;
        });
    }
    // While a slider is dragged: the backdrop goes on once it differs from where the gesture began.
    template <class Edit>
    void recordBackdropSliding(const GestureID& id, Edit&& edit)
    {
        const MarkupDocument& base = slidingBase(id);
        MarkupDocument copy = current;
        edit(copy.backdrop);
        copy.backdropOn = base.backdropOn || !(copy.backdrop == base.backdrop);
        commit(id, std::move(copy));
    }
    void recordCustomLook(const GestureID& id);
    void recordCustomLookSliding(const GestureID& id);
    void recordFirstNumber(const GestureID& id, int value);

    void undo();
    void redo();

    bool operator==(const MarkupHistory&) const = default;

private:
    void commit(const GestureID& id, MarkupDocument copy);
    const MarkupDocument& slidingBase(const GestureID& id) const;
    // Undo and redo: the last document of one stack becomes current, current goes onto the other.
    void stepAcross(QList<MarkupDocument>& from, QList<MarkupDocument>& to);
};

// One press of a first-number stepper, auto-repeat included, as one undo step: the history is kept as
// it was when the press began, and every repeat records the new number on that snapshot.
class NumberStepPress {
public:
    void begin(const MarkupHistory& live) { initial_ = live; }
    // The live history stepped by delta from the live first number.
    void step(MarkupHistory& live, int delta) const;
    void end() { initial_.reset(); }
    bool isPressed() const { return initial_.has_value(); }

private:
    std::optional<MarkupHistory> initial_;
};

} // namespace markup
