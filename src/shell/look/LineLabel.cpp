/*
 * Draws one line of text in a given font and in a colour that is resolved at each paint, cut with
 * an ellipsis where the mode allows it. The elide mode steers both layout and drawing: without
 * eliding the widget insists on the full width of its text, otherwise it may shrink to the width
 * of an ellipsis and shownText() cuts the text to the width at hand. A new text or mode asks for a
 * new layout as well as a repaint, a new colour only for a repaint.
 */
#include "shell/look/LineLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace shell::look {

namespace {

QSizePolicy::Policy widthPolicy(Qt::TextElideMode mode)
{
    return mode == Qt::ElideNone ? QSizePolicy::Fixed : QSizePolicy::Preferred;
}

} // namespace

LineLabel::LineLabel(const QString& text, const QFont& font, const DynamicColor& color, Qt::TextElideMode mode,
                     QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(&color), mode_(mode)
{
    setFont(font);
    setAccessibleName(text_);
    setSizePolicy(widthPolicy(mode), QSizePolicy::Fixed);
}

void LineLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void LineLabel::setColor(const DynamicColor& color)
{
    // Only the address is kept, so the colour has to outlive the label.
    color_ = &color;
    update();
}

void LineLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    setSizePolicy(widthPolicy(mode), QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QString LineLabel::shownText() const
{
    if (mode_ == Qt::ElideNone)
        return text_;
    return QFontMetricsF(font_).elidedText(text_, mode_, width());
}

QSize LineLabel::sizeHint() const
{
    const QFontMetricsF m(font_);
    // Rounded up: a width of 40.2 cut to 40 would leave too little room, and elidedText() would
    // shorten a text that should just fit.
    return {int(std::ceil(m.horizontalAdvance(text_))), int(std::ceil(m.height()))};
}

QSize LineLabel::minimumSizeHint() const
{
    if (mode_ == Qt::ElideNone)
        return sizeHint();
    // Room for an ellipsis; the rest is given up when the line is short of space.
    const QFontMetricsF m(font_);
    return {int(std::ceil(m.horizontalAdvance(QStringLiteral("…")))), int(std::ceil(m.height()))};
}

void LineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_->resolve(this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace shell::look
