/*
 * Draws the two button faces of the settings panes through one shared rounded-box painter. Each
 * static apply creates a style, attaches it to a button and fixes the button's size policy. When
 * the face is painted, paintFace resolves the palette colours for the scheme it is given and hands
 * them on with the label. The plate varies with the pressed state, the segment with its own
 * selected flag.
 */
#include "settings/ButtonFaces.h"

#include "look/Palette.h"
#include "look/Plate.h"

#include <QAbstractButton>
#include <QPainter>

namespace settings {

namespace Palette = look::Palette;
using look::ColorScheme;

namespace {

// Fill, then a border of `width` drawn inside the edge, then the label centred.
void paintRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border, qreal width,
                  const QColor& text, const QString& label)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
    // A fully transparent border skips this pass.
    if (border.alpha() > 0) {
        // A pen is centred on its path, so the outline moves in by half its width and the radius
        // shrinks by as much. A border of 1 on radius 8 runs 0.5 inside with radius 7.5, and its
        // outer edge meets the edge of the fill.
        const qreal half = width / 2;
        p.setPen(QPen(border, width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    p.setFont(look::FaceStyle::labelFont());
    p.setPen(text);
    p.drawText(rect, Qt::AlignCenter, label);
}

} // namespace

PlateButtonStyle* PlateButtonStyle::apply(QAbstractButton* button)
{
    auto* style = new PlateButtonStyle;
    style->attach(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return style;
}

void PlateButtonStyle::paintFace(QPainter& painter, const QRectF& rect, const FaceState& state, ColorScheme scheme) const
{
    const qreal opacity = state.pressed ? pressedOpacity : 1.0;
    look::paintAtOpacity(painter, rect, opacity, [&](QPainter& p, const QRectF& face) {
        paintRounded(p, face, cornerRadius(), Palette::surfaceHigh().resolve(scheme),
                     Palette::strokeMuted().resolve(scheme), 1, Palette::textPrimary().resolve(scheme), state.label);
    });
}

SegmentStyle* SegmentStyle::apply(QAbstractButton* button, bool selected, qreal padding)
{
    auto* style = new SegmentStyle(selected, padding);
    // Kept so that setSelected can ask the button to repaint.
    style->button_ = button;
    style->attach(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return style;
}

void SegmentStyle::setSelected(bool selected)
{
    // An unchanged choice returns before the repaint.
    if (selected == selected_)
        return;
    selected_ = selected;
    if (button_)
        button_->update();
}

void SegmentStyle::paintFace(QPainter& painter, const QRectF& rect, const FaceState& state, ColorScheme scheme) const
{
    // Unselected, both fill and border are transparent, which leaves the bare label in the
    // secondary colour.
    paintRounded(painter, rect, cornerRadius(), selected_ ? Palette::surfaceHigh().resolve(scheme) : Qt::transparent,
                 selected_ ? Palette::strokeMuted().resolve(scheme) : Qt::transparent, 0.5,
                 (selected_ ? Palette::textPrimary() : Palette::textSecondary()).resolve(scheme), state.label);
}

} // namespace settings
