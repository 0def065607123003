// The canvas's pointer gestures and its inline text field. A gesture only keeps a draft while it
// runs; its edit reaches the editor once, on release, so that one gesture is one undo step.

#include "markup/MarkupCanvas.h"

#include "markup/MarkupEditor.h"
#include "markup/MarkupGeometry.h"
#include "markup/TextLines.h"
#include "markup/render/MarkStyle.h"
#include "platform/Beeper.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <cmath>

namespace markup {

namespace {

// In canvas points.
constexpr double reach = 8;
// In units of the document.
constexpr double numberPointerDistance = 21;
constexpr double arrowLength = 8;
// Both sides of a box or blur must exceed this; a highlight needs it only of its width.
constexpr double areaSide = 6;
constexpr double freeHighlightHeight = 4;
constexpr double textSize = 16;
// In picture pixels: how far around a recognised line a press still finds it.
constexpr double lineReach = 2;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Whichever way the drag went, the size comes out non-negative: (10, 20) to (4, 50) gives x 4, y
// 20, width 6, height 30.
QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

// The first match in list order wins where grown lines overlap. The line comes back without the
// added reach.
std::optional<QRectF> lineAt(const QList<QRectF>& lines, QPointF p)
{
    for (const QRectF& line : lines)
        if (const auto grown = geometry::outset(line, lineReach); grown && geometry::contains(*grown, p))
            return line;
    return std::nullopt;
}

// The rectangle is made integral first, because the lines are worked out for the rectangle that
// the shape really keeps.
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

void MarkupCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    press(event->position(), 1);
}

void MarkupCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click here; a third press comes as a plain press again.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    press(event->position(), 2);
}

void MarkupCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position());
}

void MarkupCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    release();
}

// Tries its targets in a fixed order: the backdrop's surround, the crop, the selected mark's
// handles, any mark, then empty space. It mostly just records in drag_ what the press took hold
// of; dragTo() turns that into a draft and release() into an edit.
void MarkupCanvas::press(QPointF canvasPoint, int clickCount)
{
    // Comes before the hit tests, since the commit can add, change or remove a mark and the press
    // has to meet the result.
    commitTextField();
    const MarkupDocument& doc = editor_.document();
    const QPointF p = toPicture(canvasPoint);
    // The reach is fixed on screen, so in picture pixels it grows as the zoom shrinks: at zoom 0.5
    // the 8 points become 16 pixels.
    const double r = reach / zoom();

    // With a backdrop, a press beyond the picture's edge and reach only clears the selection and
    // starts no drag.
    if (backdropLayout()) {
        const auto grown = geometry::outset(shownRect(), r);
        if (!grown || !geometry::contains(*grown, p)) {
            editor_.select(std::nullopt);
            return;
        }
    }
    if (editor_.choices().tool() == MarkTool::crop) {
        // Without a crop the picture's own corners can be grabbed. A grabbed corner is dragged
        // against the opposite one, two places on in the list: corner 3 gives (3 + 2) % 4 = 1. A
        // press away from all corners starts a new rectangle at that point.
        const QList<QPointF> corners = geometry::corners(doc.crop ? *doc.crop : QRectF(QPointF(0, 0), doc.size));
        QPointF anchor = p;
        for (int i = 0; i < corners.size(); ++i)
            if (distance(corners[i], p) <= 2 * r) {
                anchor = corners[(i + 2) % 4];
                break;
            }
        drag_ = Crop{anchor};
        return;
    }
    // The selected mark's handles are tried before any mark, so a handle can still be grabbed
    // where another mark lies over it.
    if (const std::optional<Mark> selected = doc.findMark(editor_.choices().selection())) {
        const QList<QPointF> handles = selected->handlePoints();
        for (int i = 0; i < handles.size(); ++i)
            if (distance(handles[i], p) <= r) {
                drag_ = Reshape{*selected, i};
                return;
            }
    }
    const std::optional<Mark> hit = doc.hitTest(p, r / 2);
    if (!hit) {
        editor_.select(std::nullopt);
        if (editor_.choices().tool() == MarkTool::text) {
            beginTextField(std::nullopt, p);
            return;
        }
        // Chosen once per press: every draft of this drag, and the mark finally added, share the
        // id and the blur seed.
        pending_ = {QUuid::createUuid(), QRandomGenerator::system()->generate64()};
        drag_ = Create{p};
        return;
    }
    // Only a text mark reacts to the double click; any other mark is selected and can be moved as
    // after a single press.
    if (clickCount == 2 && hit->as<TextShape>()) {
        beginTextField(*hit, p);
        return;
    }
    editor_.select(hit->id());
    // Holds the mark as it was at the press. Each step moves this copy by the whole distance from
    // the start, so rounding does not build up over a long drag.
    drag_ = Move{*hit, p};
}

// Rebuilds the draft from the state at the press on every step and repaints only the area
// affected. The editor's document is not touched.
void MarkupCanvas::dragTo(QPointF canvasPoint)
{
    if (!drag_)
        return;
    const MarkupDocument& doc = editor_.document();
    const QPointF p = toPicture(canvasPoint);
    if (const Crop* crop = std::get_if<Crop>(&*drag_)) {
        // A rectangle wholly outside the picture is the null rectangle: releasing it changes nothing.
        cropDraft_ =
            geometry::intersection(spannedRect(crop->anchor, p), QRectF(QPointF(0, 0), doc.size)).value_or(QRectF());
        update();
        return;
    }
    // What showed of the mark until now gets repainted, and so does where it goes.
    QRect dirty;
    // On the first step there is no draft yet, so the mark still shows where the document has it.
    // A new mark has shown nothing so far and leaves the area empty.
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
        // A blur's lines depend on the rectangle it covers, so they are worked out again at the
        // new place; its mode and seed are kept.
        if (const BlurShape* blur = next->as<BlurShape>())
            next->setShape(blurOver(editor_.frame().image, blur->rect, editor_.facts().textLines(), blur->cover, blur->seed));
    }
    // A new mark dragged back below its least size has no draft. The old extent is still
    // repainted, which wipes it from the view.
    if (next)
        dirty |= canvasExtent(*next);
    draft_ = std::move(next);
    if (!dirty.isEmpty())
        update(dirty);
}

// Turns the finished drag into at most one edit. Without a drag, as after a press that opened the
// text field, it only resets and repaints.
void MarkupCanvas::release()
{
    if (drag_) {
        if (std::holds_alternative<Crop>(*drag_)) {
            if (cropDraft_ && !cropDraft_->isNull())
                editor_.setCrop(*cropDraft_);
        } else if (const Create* create = std::get_if<Create>(&*drag_)) {
            // No draft means that the pointer never went far enough, or came back, so the gesture
            // counts as a click at the point of the press.
            if (draft_)
                editor_.addMark(*draft_);
            else
                placeClick(create->start);
        } else if (draft_) {
            // Only Move and Reshape get this far, so the second get cannot fail. A mark brought
            // back to where it began is no edit and adds no undo step.
            const Mark& before = std::holds_alternative<Move>(*drag_) ? std::get<Move>(*drag_).mark
                                                                      : std::get<Reshape>(*drag_).mark;
            if (!(*draft_ == before))
                editor_.updateMark(*draft_);
        }
    }
    endDrag();
}

// All three go together: a draft left behind would be taken by the next release for the result of
// its own drag. Runs last in release(), which reads them until then.
void MarkupCanvas::endDrag()
{
    drag_.reset();
    draft_.reset();
    cropDraft_.reset();
    update();
}

// The mark that a drag from start to current would make, or none while it is too small for the
// tool. The limits are in document units, so at unit 2 an arrow must be longer than 16 pixels.
std::optional<Mark> MarkupCanvas::draftMark(QPointF start, QPointF current) const
{
    const MarkupDocument& doc = editor_.document();
    const double u = doc.unit;
    const QRectF rect = spannedRect(start, current);
    const auto make = [&](MarkShape shape) { return Mark(pending_.id, std::move(shape), editor_.choices().color()); };
    const bool bigEnough = rect.width() > areaSide * u && rect.height() > areaSide * u;
    switch (editor_.choices().tool()) {
    case MarkTool::number: {
        // The next number in the row: with a first number of 5 and two badges present the draft
        // shows 7.
        const int n = doc.firstNumber + doc.numberMarkCount();
        if (n > MarkupDocument::highestNumber)
            return std::nullopt;
        std::optional<QPointF> pointer;
        // Up to this distance the badge stays where the press was and has no pointer; beyond it
        // the pointer follows the mouse.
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
            return make(blurOver(editor_.frame().image, rect, editor_.facts().textLines(), editor_.choices().cover(), pending_.seed));
        return std::nullopt;
    case MarkTool::text:
    case MarkTool::crop: return std::nullopt;
    }
    return std::nullopt;
}

// A drag that starts on a recognised line takes its height from that line and only its width from
// the pointer, wherever the pointer goes vertically.
std::optional<QRectF> MarkupCanvas::snappedHighlight(QPointF start, QPointF current) const
{
    const double u = editor_.document().unit;
    const double width = std::abs(current.x() - start.x());
    if (width <= areaSide * u)
        return std::nullopt;
    if (const std::optional<QRectF> line = lineAt(editor_.facts().textLines(), start)) {
        // Grows the line by a tenth of its height above and below: a line from 100 to 120 is
        // highlighted from 98 to 122.
        const QRectF l = geometry::standardized(*line);
        return QRectF(std::min(start.x(), current.x()), l.top() - 0.1 * l.height(), width, 1.2 * l.height());
    }
    const QRectF free = spannedRect(start, current);
    if (free.height() > freeHighlightHeight * u)
        return free;
    return std::nullopt;
}

// What a click on empty space does. Numbers and blurs can be placed this way; for the other tools
// it does nothing.
void MarkupCanvas::placeClick(QPointF point)
{
    const MarkupDocument& doc = editor_.document();
    switch (editor_.choices().tool()) {
    case MarkTool::number:
        editor_.addMark(Mark(pending_.id, NumberShape{doc.firstNumber + doc.numberMarkCount(), point, std::nullopt},
                             editor_.choices().color()));
        break;
    case MarkTool::blur:
        // A clicked blur takes the whole recognised line under the point. With no line there it
        // has no extent to use, so it beeps.
        if (const std::optional<QRectF> line = lineAt(editor_.facts().textLines(), point))
            editor_.addMark(
                Mark(pending_.id,
                     blurOver(editor_.frame().image, *line, editor_.facts().textLines(), editor_.choices().cover(), pending_.seed),
                     editor_.choices().color()));
        else
            editor_.services().beeper.beep();
        break;
    default: break;
    }
}

// Opens the field on an existing text mark, taking over its words, size, colour and place, or
// empty at the given point with the current colour. The origin is kept in picture pixels, so
// layoutTextField() can place the field again after a resize.
void MarkupCanvas::beginTextField(const std::optional<Mark>& mark, QPointF point)
{
    const TextShape* text = mark ? mark->as<TextShape>() : nullptr;
    const double u = editor_.document().unit;
    const QString initial = text ? text->text : QString();
    const double size = text ? text->size : textSize * u;
    const MarkColor color = text ? mark->color() : editor_.choices().color();
    if (text)
        editor_.select(std::nullopt);

    auto* field = new QLineEdit(initial, this);
    // Scaled by the zoom so that the typing looks as large as the finished mark: size 32 at zoom
    // 0.5 gives a 16 pixel font.
    field->setFont(markTextFont(MarkWeight::semibold, int(std::lround(size * zoom()))));
    field->setFrame(false);
    field->setPlaceholderText(tr("Type, then Return"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, markFill(color));
    palette.setColor(QPalette::Text, markTextColor(color));
    QColor placeholder = markTextColor(color);
    placeholder.setAlphaF(0.55f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    field->setPalette(palette);
    field->setAutoFillBackground(true);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &MarkupCanvas::layoutTextField);

    // Set before the layout call, which does nothing while field_ is null.
    field_ = field;
    fieldOrigin_ = text ? geometry::standardized(text->frame).topLeft() : point;
    edited_ = text ? mark : std::nullopt;
    layoutTextField();
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    update();
    Q_EMIT textFieldChanged(true);
}

void MarkupCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture moves with the size; the text being typed stays on its spot of the picture.
    layoutTextField();
}

// Fits the field to its text on every change and resize. An empty field is measured by its
// placeholder, so the hint shows in full.
void MarkupCanvas::layoutTextField()
{
    if (!field_)
        return;
    const QFontMetricsF metrics(field_->font());
    const QString shown = field_->text().isEmpty() ? field_->placeholderText() : field_->text();
    const QPointF at = toCanvas(fieldOrigin_);
    field_->setGeometry(QRectF(at, QSizeF(metrics.horizontalAdvance(shown) + 28, metrics.height() + 6)).toRect());
}

// The frame adds padding in proportion to the size and rounds up: text measuring 50 by 20 at size
// 16 gives 68 by 28.
QRectF textMarkFrame(const QString& text, QPointF origin, double size)
{
    const QSizeF measured = markTextSize(text, MarkWeight::semibold, size);
    return QRectF(origin, QSizeF(std::ceil(measured.width() + 1.1 * size), std::ceil(measured.height() + 0.5 * size)));
}

// Ends typing with at most one edit. New text is added unless it is blank, an edited mark is
// updated with its id, size and colour kept, and an edited mark left blank is removed.
void MarkupCanvas::commitTextField()
{
    if (!field_)
        return;
    // Taken at once: Return and the focus loss that closing the field causes make one edit.
    QLineEdit* field = std::exchange(field_, nullptr);
    const QString text = field->text().trimmed();
    const std::optional<Mark> edited = std::exchange(edited_, std::nullopt);
    const TextShape* old = edited ? edited->as<TextShape>() : nullptr;
    const double size = old ? old->size : textSize * editor_.document().unit;
    // Built before the field closes, while the origin and the trimmed text belong to this field.
    const TextShape shape{text, textMarkFrame(text, fieldOrigin_, size), size};
    closeTextField(field);
    if (!edited) {
        if (!text.isEmpty())
            editor_.addMark(Mark(shape, editor_.choices().color()));
    } else if (text.isEmpty()) {
        editor_.removeMark(edited->id());
    } else {
        editor_.updateMark(Mark(edited->id(), shape, edited->color()));
    }
    update();
}

void MarkupCanvas::cancelTextField()
{
    if (!field_)
        return;
    QLineEdit* field = std::exchange(field_, nullptr);
    edited_.reset();
    closeTextField(field);
    update();
}

// Callers have already cleared field_. The connections and the event filter go before hide(), so
// the focus loss it causes does not come back into this canvas. Deletion is deferred because the
// call can come from within the field's own event handling.
void MarkupCanvas::closeTextField(QLineEdit* field)
{
    field->disconnect(this);
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    setFocus(Qt::OtherFocusReason);
    Q_EMIT textFieldChanged(false);
}

// Returning true keeps Return and Escape from reaching the field, which by then is closed. After
// that field_ is null, so the focus test below no longer matches it.
bool MarkupCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitTextField();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancelTextField();
            return true;
        }
    }
    // Leaving the field for another view keeps what was typed; switching windows leaves it open.
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commitTextField();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace markup
