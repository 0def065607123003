#pragma once

#include "markup/Mark.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <variant>

namespace markup {

class InlineTextField;
class MarkupCanvas;
struct MarkupDocument;

// The canvas's pointer gestures: drawing a mark with the tool, moving a mark or reshaping it by a
// handle, dragging a crop, and the clicks that place a number, blur a text line or open the text field.
// A gesture only keeps a draft while it runs; its edit reaches the editor once, on release, so that one
// gesture is one undo step. Points are in canvas points.
class CanvasGestures {
public:
    CanvasGestures(MarkupCanvas& canvas, InlineTextField& text);

    void press(QPointF canvasPoint, int clickCount);
    void dragTo(QPointF canvasPoint);
    void release();

    // The crop rectangle while a crop drag runs, in picture pixels.
    const std::optional<QRectF>& cropDraft() const { return cropDraft_; }
    // Puts in the mark as the gesture in progress would leave it.
    void showDraft(MarkupDocument& doc) const;

private:
    struct Create {
        QPointF start;
    };
    struct Move {
        Mark mark;
        QPointF start;
    };
    struct Reshape {
        Mark mark;
        int handle = 0;
    };
    struct Crop {
        QPointF anchor;
    };
    using Drag = std::variant<Create, Move, Reshape, Crop>;

    void endDrag();
    std::optional<Mark> draftMark(QPointF start, QPointF current) const;
    std::optional<QRectF> snappedHighlight(QPointF start, QPointF current) const;
    void placeClick(QPointF point);
    // The canvas area a mark and its selection may paint.
    QRect canvasExtent(const Mark& mark) const;

    MarkupCanvas& canvas_;
    InlineTextField& text_;
    std::optional<Drag> drag_;
    std::optional<Mark> draft_;
    // The id and blur seed of the next mark a drag or click creates.
    struct Pending {
        QUuid id;
        quint64 seed = 0;
    } pending_;
    std::optional<QRectF> cropDraft_;
};

} // namespace markup
