/*
 * Paints a single line of text, left-aligned and centred vertically, and tells layouts how much
 * room it needs. With an elide mode the text is cut afresh at each paint to the present width;
 * with Qt::ElideNone it stays whole and the minimum width equals the natural one.
 */
#include "markup/window/LineLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace markup {

LineLabel::LineLabel(const QFont& font, const shell::look::DynamicColor& color, Qt::TextElideMode elide,
                     QWidget* parent)
    : QWidget(parent), font_(font), color_(&color), elide_(elide)
{
    setFont(font);
    setSizePolicy(elide == Qt::ElideNone ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineLabel::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void LineLabel::setColor(const shell::look::DynamicColor& color)
{
    // Only the address is kept, so the colour object must outlive the label.
    color_ = &color;
    update();
}

QString LineLabel::shownText() const
{
    if (elide_ == Qt::ElideNone)
        return text_;
    return QFontMetricsF(font_).elidedText(text_, elide_, width());
}

QSize LineLabel::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height())));
}

QSize LineLabel::minimumSizeHint() const
{
    if (elide_ == Qt::ElideNone)
        return sizeHint();
    const QFontMetricsF metrics(font_);
    // An eliding label may shrink until just the "…" fits.
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))), int(std::ceil(metrics.height())));
}

void LineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_->resolve(this));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace markup
