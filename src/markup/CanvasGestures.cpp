/*
 * Turns presses and drags on the markup canvas into new, moved or reshaped marks and crops. A
 * press decides the kind of drag and stores its starting state; each movement rebuilds a draft
 * from that state, and release hands the result to the editor. Until then the draft lives only
 * here, and showDraft lays it over a document for display. Tests on marks run in picture
 * coordinates, so distances given in canvas points are divided by the zoom first.
 */
#include "markup/CanvasGestures.h"

#include "markup/CanvasMapping.h"
#include "markup/InlineTextField.h"
#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/MarkupGeometry.h"
#include "markup/TextLines.h"
#include "markup/render/MarkRendering.h"
#include "platform/Beeper.h"

#include <QRandomGenerator>

#include <cmath>

namespace markup {

namespace {

// In canvas points.
constexpr double reach = 8;
// In units of the document.
constexpr double numberPointerDistance = 21;
// These minimums are multiplied by the document's unit and must be exceeded: with a unit of 2, an
// arrow needs a drag of more than 16.
constexpr double arrowLength = 8;
// Applies to both sides of a box or blur, but only to the width of a highlight.
constexpr double areaSide = 6;
constexpr double freeHighlightHeight = 4;
// In picture pixels: how far around a recognised line a press still finds it.
constexpr double lineReach = 2;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Gives a rectangle with no negative sides whichever way the drag went: (30, 40) to (10, 60)
// becomes 20 x 20 at (10, 40).
QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

// Where grown lines overlap, the first in the list wins. The line is returned in its own size,
// without the extra reach.
std::optional<QRectF> lineAt(const QList<QRectF>& lines, QPointF p)
{
    for (const QRectF& line : lines)
        if (const auto grown = geometry::outset(line, lineReach); grown && geometry::contains(*grown, p))
            return line;
    return std::nullopt;
}

// The rectangle is made whole before the lines are looked up, so both describe the same area.
BlurShape blurOver(const QImage& picture, const QRectF& rect, const QList<QRectF>& textLines, bool cover, quint64 seed)
{
    BlurShape blur;
    blur.rect = geometry::integral(rect);
    blur.lines = blurLines(picture, textLines, blur.rect);
    blur.cover = cover;
    blur.seed = seed;
    return blur;
}

} // namespace

CanvasGestures::CanvasGestures(MarkupCanvas& canvas, InlineTextField& text)
    : canvas_(canvas), text_(text), pending_{QUuid::createUuid(), 0}
{
}

void CanvasGestures::press(QPointF canvasPoint, int clickCount)
{
    // Text still being typed is committed before anything else, so the hit tests below work on a
    // document that includes it.
    text_.commit();
    MarkupEditor& editor = canvas_.editor();
    const MarkupDocument& doc = editor.document();
    const CanvasMapping m = canvas_.mapping();
    const QPointF p = m.toPicture(canvasPoint);
    // The reach stays the same on screen at any zoom: 8 canvas points are 4 picture pixels at zoom
    // 2.
    const double r = reach / m.zoom();

    if (m.layout()) {
        const auto grown = geometry::outset(m.shown(), r);
        if (!grown || !geometry::contains(*grown, p)) {
            editor.select(std::nullopt);
            return;
        }
    }
    // A press near a corner keeps the opposite one fixed: corner 0 anchors at corner 2, which
    // relies on the corners being listed in order around the rectangle. A press elsewhere starts a
    // new rectangle at that point.
    if (editor.choices().tool() == MarkTool::crop) {
        const QList<QPointF> corners = geometry::corners(doc.keptArea());
        QPointF anchor = p;
        for (int i = 0; i < corners.size(); ++i)
            if (distance(corners[i], p) <= 2 * r) {
                anchor = corners[(i + 2) % 4];
                break;
            }
        drag_ = Crop{anchor};
        return;
    }
    // Handles of the selected mark are tried before the hit test, so one that lies over another
    // mark still reshapes the selection.
    if (const std::optional<Mark> selected = doc.findMark(editor.choices().selection())) {
        const QList<QPointF> handles = selected->handlePoints();
        for (int i = 0; i < handles.size(); ++i)
            if (distance(handles[i], p) <= r) {
                drag_ = Reshape{*selected, i};
                return;
            }
    }
    const std::optional<Mark> hit = doc.hitTest(p, r / 2);
    if (!hit) {
        editor.select(std::nullopt);
        if (editor.choices().tool() == MarkTool::text) {
            text_.open(std::nullopt, p);
            return;
        }
        // Id and seed are drawn once per press, so the drafts of one drag are all the same mark
        // and a blur keeps its seed while it is being sized.
        pending_ = {QUuid::createUuid(), QRandomGenerator::system()->generate64()};
        drag_ = Create{p};
        return;
    }
    if (clickCount == 2 && hit->as<TextShape>()) {
        text_.open(*hit, p);
        return;
    }
    editor.select(hit->id());
    drag_ = Move{*hit, p};
}

// Each draft starts from the mark as it was at the press, not from the previous draft. A drag from
// x 10 through 13 to 15 moves the mark by 5, and rounding cannot add up along the way.
void CanvasGestures::dragTo(QPointF canvasPoint)
{
    if (!drag_)
        return;
    const MarkupEditor& editor = canvas_.editor();
    const MarkupDocument& doc = editor.document();
    const QPointF p = canvas_.toPicture(canvasPoint);
    if (const Crop* crop = std::get_if<Crop>(&*drag_)) {
        // A rectangle wholly outside the picture is the null rectangle: releasing it changes nothing.
        cropDraft_ =
            geometry::intersection(spannedRect(crop->anchor, p), QRectF(QPointF(0, 0), doc.size)).value_or(QRectF());
        canvas_.update();
        return;
    }
    // What showed of the mark until now gets repainted, and so does where it goes.
    QRect dirty;
    // On the first movement there is no draft yet, so the original mark's place is what needs
    // repainting. A new mark has none.
    if (draft_)
        dirty = canvasExtent(*draft_);
    else if (const Move* move = std::get_if<Move>(&*drag_))
        dirty = canvasExtent(move->mark);
    else if (const Reshape* reshape = std::get_if<Reshape>(&*drag_))
        dirty = canvasExtent(reshape->mark);
    std::optional<Mark> next;
    if (const Create* create = std::get_if<Create>(&*drag_)) {
        next = draftMark(create->start, p);
    } else {
        if (const Move* move = std::get_if<Move>(&*drag_))
            next = move->mark.moved(p - move->start);
        else if (const Reshape* reshape = std::get_if<Reshape>(&*drag_))
            next = reshape->mark.reshaped(reshape->handle, p, doc.unit);
        // The lines under a blur depend on where it lies, so they are looked up again while cover
        // and seed carry over. The new shape is complete before setShape replaces the one that
        // blur points into.
        if (const BlurShape* blur = next->as<BlurShape>())
            next->setShape(
                blurOver(editor.frame().image, blur->rect, editor.facts().textLines(), blur->cover, blur->seed));
    }
    // Without a next mark, as when a new box shrinks below its minimum, the old extent is still
    // repainted and the preview disappears.
    if (next)
        dirty |= canvasExtent(*next);
    draft_ = std::move(next);
    if (!dirty.isEmpty())
        canvas_.update(dirty);
}

void CanvasGestures::release()
{
    MarkupEditor& editor = canvas_.editor();
    if (drag_) {
        if (std::holds_alternative<Crop>(*drag_)) {
            if (cropDraft_ && !cropDraft_->isNull())
                editor.setCrop(*cropDraft_);
        } else if (const Create* create = std::get_if<Create>(&*drag_)) {
            // No draft means the pointer did not move or the drag stayed too small, and both count
            // as a click at the starting point.
            if (draft_)
                editor.addMark(*draft_);
            else
                placeClick(create->start);
        } else if (draft_) {
            const Mark& before = std::holds_alternative<Move>(*drag_) ? std::get<Move>(*drag_).mark
                                                                      : std::get<Reshape>(*drag_).mark;
            // A mark dragged back to where it began is not sent to the editor.
            if (!(*draft_ == before))
                editor.updateMark(*draft_);
        }
    }
    // Clearing comes last because the pointers and references above reach into the drag state.
    endDrag();
}

void CanvasGestures::endDrag()
{
    drag_.reset();
    draft_.reset();
    cropDraft_.reset();
    canvas_.update();
}

void CanvasGestures::showDraft(MarkupDocument& doc) const
{
    if (!draft_)
        return;
    // A moved or reshaped mark keeps its id and replaces the one in the document; a newly drawn
    // one is not there yet and is added.
    if (doc.findMark(draft_->id()))
        doc.replaceMark(*draft_);
    else
        doc.addMark(*draft_);
}

std::optional<Mark> CanvasGestures::draftMark(QPointF start, QPointF current) const
{
    const MarkupEditor& editor = canvas_.editor();
    const MarkupDocument& doc = editor.document();
    const double u = doc.unit;
    const QRectF rect = spannedRect(start, current);
    const auto make = [&](MarkShape shape) { return Mark(pending_.id, std::move(shape), editor.choices().color()); };
    const bool bigEnough = rect.width() > areaSide * u && rect.height() > areaSide * u;
    switch (editor.choices().tool()) {
    case MarkTool::number: {
        // Numbering continues from the marks present: with a first number of 3 and two number
        // marks, the next is 5.
        const int n = doc.firstNumber + doc.numberMarkCount();
        if (n > MarkupDocument::highestNumber)
            return std::nullopt;
        std::optional<QPointF> pointer;
        if (distance(start, current) > numberPointerDistance * u)
            pointer = current;
        return make(NumberShape{n, start, pointer});
    }
    case MarkTool::arrow:
        if (distance(start, current) > arrowLength * u)
            return make(ArrowShape{start, current});
        return std::nullopt;
    case MarkTool::box:
        if (bigEnough)
            return make(BoxShape{{rect}});
        return std::nullopt;
    case MarkTool::highlight:
        if (const std::optional<QRectF> area = snappedHighlight(start, current))
            return make(HighlightShape{{*area}});
        return std::nullopt;
    case MarkTool::blur:
        if (bigEnough)
            return make(blurOver(editor.frame().image, rect, editor.facts().textLines(), editor.choices().cover(),
                                 pending_.seed));
        return std::nullopt;
    case MarkTool::text:
    case MarkTool::crop: return std::nullopt;
    }
    return std::nullopt;
}

// Only the starting point chooses a text line. On a line the height comes from the text and
// vertical movement is ignored: a line at 100 with height 20 gives a highlight from 98 to 122.
// Elsewhere the dragged rectangle is used if it is high enough.
std::optional<QRectF> CanvasGestures::snappedHighlight(QPointF start, QPointF current) const
{
    const MarkupEditor& editor = canvas_.editor();
    const double u = editor.document().unit;
    const double width = std::abs(current.x() - start.x());
    if (width <= areaSide * u)
        return std::nullopt;
    if (const std::optional<QRectF> line = lineAt(editor.facts().textLines(), start)) {
        const QRectF l = geometry::standardized(*line);
        return QRectF(std::min(start.x(), current.x()), l.top() - 0.1 * l.height(), width, 1.2 * l.height());
    }
    const QRectF free = spannedRect(start, current);
    if (free.height() > freeHighlightHeight * u)
        return free;
    return std::nullopt;
}

// Number and blur are the tools that a click alone can serve. A blur takes the whole recognised
// line under the pointer and beeps if there is none; the remaining tools do nothing.
void CanvasGestures::placeClick(QPointF point)
{
    MarkupEditor& editor = canvas_.editor();
    const MarkupDocument& doc = editor.document();
    const QList<QRectF>& lines = editor.facts().textLines();
    switch (editor.choices().tool()) {
    case MarkTool::number:
        editor.addMark(Mark(pending_.id, NumberShape{doc.firstNumber + doc.numberMarkCount(), point, std::nullopt},
                            editor.choices().color()));
        break;
    case MarkTool::blur:
        if (const std::optional<QRectF> line = lineAt(lines, point))
            editor.addMark(Mark(pending_.id,
                                blurOver(editor.frame().image, *line, lines, editor.choices().cover(), pending_.seed),
                                editor.choices().color()));
        else
            editor.services().beeper.beep();
        break;
    default: break;
    }
}

// The selection room is added after conversion to canvas points, so it does not shrink or grow
// with the zoom. Rounding goes outwards: 86.5 to 164.2 becomes 86 to 165, which leaves no partly
// covered pixel unpainted.
QRect CanvasGestures::canvasExtent(const Mark& mark) const
{
    const QRectF ink = inkBounds(mark, canvas_.editor().document().unit);
    // Room for the selection frame and its handles, in points.
    constexpr double selection = 14;
    return QRectF(canvas_.toCanvas(ink.topLeft()), canvas_.toCanvas(ink.bottomRight()))
        .adjusted(-selection, -selection, selection, selection)
        .toAlignedRect();
}

} // namespace markup
