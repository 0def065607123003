/*
 * Runs a line edit over the canvas and turns its text into one edit of the document. The open
 * method sets the field up from a text mark or a spot, layout follows its text and the mapping,
 * and commit or cancel ends it. Both endings clear field_ before calling close, because closing
 * moves the focus and must not start a second ending. Positions and sizes are kept in picture
 * pixels and converted only for display.
 */
#include "markup/InlineTextField.h"

#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/MarkupGeometry.h"
#include "markup/render/MarkStyle.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace markup {

namespace {

// In units of the document.
constexpr double textSize = 16;

} // namespace

QRectF textMarkFrame(const QString& text, QPointF origin, double size)
{
    const QSizeF measured = markTextSize(text, MarkWeight::semibold, size);
    return QRectF(origin, QSizeF(std::ceil(measured.width() + 1.1 * size), std::ceil(measured.height() + 0.5 * size)));
}

InlineTextField::InlineTextField(MarkupCanvas& canvas) : canvas_(canvas) {}

InlineTextField::~InlineTextField()
{
    // The field's own signals and events must not reach a canvas that is going away.
    if (field_) {
        field_->disconnect(this);
        field_->removeEventFilter(this);
    }
}

void InlineTextField::open(const std::optional<Mark>& mark, QPointF point)
{
    MarkupEditor& editor = canvas_.editor();
    // Null both for no mark and for a mark of another kind; either way the code below starts a new
    // text at point, with the chosen colour and the default size.
    const TextShape* text = mark ? mark->as<TextShape>() : nullptr;
    const double u = editor.document().unit;
    const QString initial = text ? text->text : QString();
    const double size = text ? text->size : textSize * u;
    const MarkColor color = text ? mark->color() : editor.choices().color();
    if (text)
        editor.select(std::nullopt);

    auto* field = new QLineEdit(initial, &canvas_);
    // The size is in picture pixels, so the zoom brings it to canvas points: 32 pixels at zoom 0.5
    // give a font size of 16.
    field->setFont(markTextFont(MarkWeight::semibold, int(std::lround(size * canvas_.zoom()))));
    field->setFrame(false);
    field->setPlaceholderText(MarkupCanvas::tr("Type, then Return"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, markFill(color));
    palette.setColor(QPalette::Text, markTextColor(color));
    QColor placeholder = markTextColor(color);
    placeholder.setAlphaF(0.55f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    field->setPalette(palette);
    field->setAutoFillBackground(true);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &InlineTextField::layout);

    // Set before the call to layout, which does nothing while field_ is null. The field is placed
    // before it is shown, so it does not appear in the wrong spot first.
    field_ = field;
    fieldOrigin_ = text ? geometry::standardized(text->frame).topLeft() : point;
    edited_ = text ? mark : std::nullopt;
    layout();
    field->show();
    field->setFocus(Qt::MouseFocusReason);
    canvas_.update();
    Q_EMIT openChanged(true);
}

void InlineTextField::layout()
{
    if (!field_)
        return;
    const QFontMetricsF metrics(field_->font());
    // An empty field is measured by its placeholder, so that the hint fits and the field does not
    // shrink to nothing.
    const QString shown = field_->text().isEmpty() ? field_->placeholderText() : field_->text();
    const QPointF at = canvas_.toCanvas(fieldOrigin_);
    field_->setGeometry(QRectF(at, QSizeF(metrics.horizontalAdvance(shown) + 28, metrics.height() + 6)).toRect());
}

void InlineTextField::hideEdited(MarkupDocument& doc) const
{
    if (edited_)
        doc.removeMark(edited_->id());
}

void InlineTextField::commit()
{
    if (!field_)
        return;
    MarkupEditor& editor = canvas_.editor();
    // Taken at once: Return and the focus loss that closing the field causes make one edit.
    QLineEdit* field = std::exchange(field_, nullptr);
    const QString text = field->text().trimmed();
    const std::optional<Mark> edited = std::exchange(edited_, std::nullopt);
    // Points into the local copy in edited, which therefore has to live until the shape has been
    // built.
    const TextShape* old = edited ? edited->as<TextShape>() : nullptr;
    const double size = old ? old->size : textSize * editor.document().unit;
    const TextShape shape{text, textMarkFrame(text, fieldOrigin_, size), size};
    // Closed before the document is edited, so openChanged(false) goes out while the mark still
    // has its old text.
    close(field);
    // A new text that is blank after trimming leaves no mark, and an existing one emptied in the
    // field is removed. Otherwise the mark is updated under its old id and colour, whatever colour
    // is chosen now.
    if (!edited) {
        if (!text.isEmpty())
            editor.addMark(Mark(shape, editor.choices().color()));
    } else if (text.isEmpty()) {
        editor.removeMark(edited->id());
    } else {
        editor.updateMark(Mark(edited->id(), shape, edited->color()));
    }
    canvas_.update();
}

void InlineTextField::cancel()
{
    if (!field_)
        return;
    QLineEdit* field = std::exchange(field_, nullptr);
    edited_.reset();
    close(field);
    canvas_.update();
}

void InlineTextField::close(QLineEdit* field)
{
    // Hiding a focused field sends it a focus loss, so signals and filter are detached first.
    // Deletion is deferred because this can run inside the event filter while the field is still
    // handling the event.
    field->disconnect(this);
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    canvas_.setFocus(Qt::OtherFocusReason);
    Q_EMIT openChanged(false);
}

bool InlineTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit();
            // Returning true stops the key here, so the line edit does not handle it as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    // Leaving the field for another view keeps what was typed; switching windows leaves it open.
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup, such as the field's own context menu, takes the focus only for a while and must
        // not end the typing.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commit();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace markup
