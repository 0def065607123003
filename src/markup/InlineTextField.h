#pragma once

#include "markup/Mark.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>

class QLineEdit;

namespace markup {

class MarkupCanvas;
struct MarkupDocument;

// The frame of a text mark of this font size with its top-left at origin: the text with a margin of
// 0.55 size left and right and 0.25 size above and below.
QRectF textMarkFrame(const QString& text, QPointF origin, double size);

// The field on the canvas where a text mark is typed: opened on a spot of the picture for a new text
// or over a text mark to change it, it reaches the document once, when committed. Return commits it
// and Escape cancels it; leaving it for another view keeps what was typed.
class InlineTextField : public QObject {
    Q_OBJECT
public:
    explicit InlineTextField(MarkupCanvas& canvas);
    ~InlineTextField() override;

    bool isOpen() const { return field_ != nullptr; }
    QLineEdit* lineEdit() const { return field_; }

    // Over the text of mark when it is a text mark, else a new text at point (in picture pixels).
    void open(const std::optional<Mark>& mark, QPointF point);
    void commit();
    void cancel();
    // Puts the field on its spot of the picture, as wide as its text.
    void layout();
    // Leaves out the mark being edited, which the field stands in for.
    void hideEdited(MarkupDocument& doc) const;

Q_SIGNALS:
    // The field opened or closed.
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close(QLineEdit* field);

    MarkupCanvas& canvas_;
    QLineEdit* field_ = nullptr;
    QPointF fieldOrigin_;
    std::optional<Mark> edited_;
};

} // namespace markup
