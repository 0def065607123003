/*
 * Draws push buttons in a primary and a secondary variant. The style object keeps only which
 * variant it is; for each measurement or paint it builds a temporary Face from the label and state
 * and lets that do the work. Measuring and painting therefore share one font and one padding, and
 * the plate itself is drawn by paintPlate.
 */
#include "look/QBButtonStyle.h"

#include "look/Palette.h"
#include "look/Plate.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace look {

QFont QBButtonStyle::Face::font()
{
    return labelFont();
}

QPainterPath QBButtonStyle::Face::shape(const QRectF& rect)
{
    // Uses the same radius as paint(), so the shape matches the plate on screen.
    return faceShape(rect, cornerRadius);
}

const DynamicColor& QBButtonStyle::Face::fill() const
{
    return primary ? Palette::accentText() : Palette::surface();
}

const DynamicColor& QBButtonStyle::Face::textColor() const
{
    return primary ? Palette::onAccent() : Palette::textPrimary();
}

const DynamicColor* QBButtonStyle::Face::border() const
{
    return primary ? nullptr : &Palette::hairline();
}

qreal QBButtonStyle::Face::opacity() const
{
    // Disabled wins over pressed: a button that is both gets 0.45.
    if (!enabled)
        return 0.45;
    return pressed ? 0.75 : 1.0;
}

QSize QBButtonStyle::Face::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize text(metrics.horizontalAdvance(label), metrics.height());
    // A label 40 wide and 16 high gives 64 × 28, with 12 added on each side and 6 above and below.
    return text.grownBy(padding);
}

void QBButtonStyle::Face::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const
{
    painter.save();
    // Holds for the plate, border and label alike, until restore() puts the old opacity back.
    painter.setOpacity(opacity());
    const DynamicColor* edge = border();
    paintPlate(painter, rect, cornerRadius, fill().resolve(scheme),
               edge ? std::optional<QColor>(edge->resolve(scheme)) : std::nullopt);
    painter.setFont(font());
    painter.setPen(textColor().resolve(scheme));
    painter.drawText(rect.marginsRemoved(QMarginsF(padding)), Qt::AlignCenter | Qt::TextShowMnemonic, label);
    painter.restore();
}

QBButtonStyle::QBButtonStyle(bool primary) : primary_(primary) {}

QBButtonStyle* QBButtonStyle::apply(QAbstractButton* button, bool primary)
{
    auto* style = new QBButtonStyle(primary);
    style->attach(button);
    return style;
}

QSize QBButtonStyle::faceSize(const QString& label) const
{
    // Pressed and enabled change only the opacity, so fixed values do for measuring.
    return Face{label, false, primary_, true}.sizeHint();
}

void QBButtonStyle::paintFace(QPainter& painter, const QRectF& rect, const FaceState& state, ColorScheme scheme) const
{
    Face{state.label, state.pressed, primary_, state.enabled}.paint(painter, rect, scheme);
}

} // namespace look
