#include "settings/ButtonFaces.h"

#include "shell/look/Palette.h"
#include "shell/look/Plate.h"
#include "shell/look/TextBlock.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <cmath>

namespace settings {

namespace Palette = shell::look::Palette;
using shell::look::ColorScheme;

namespace {

QFont faceFont()
{
    return shell::look::systemFont(12, QFont::Medium);
}

QPainterPath roundedShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Fill, then a border of `width` drawn inside the edge, then the label centred.
void paintRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                  qreal width, const QColor& text, const QString& label)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
    if (border.alpha() > 0) {
        const qreal half = width / 2;
        p.setPen(QPen(border, width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    p.setFont(faceFont());
    p.setPen(text);
    p.drawText(rect, Qt::AlignCenter, label);
}

} // namespace

void FaceStyle::attach(QAbstractButton* button)
{
    setParent(button);
    button->setStyle(this);
    button->setFont(faceFont());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->updateGeometry();
}

void FaceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    paintFace(*painter, QRectF(button->rect), button->text, bool(button->state & State_Sunken),
              shell::look::appearanceOf(widget));
    painter->restore();
}

QSize FaceStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const qreal text = QFontMetricsF(faceFont()).horizontalAdvance(button->text);
    return {int(std::ceil(text + 2 * horizontalPadding())), height()};
}

void FaceStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget))
        widget->installEventFilter(this);
}

void FaceStyle::unpolish(QWidget* widget)
{
    widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool FaceStyle::eventFilter(QObject* watched, QEvent* event)
{
    // Only the rounded face takes hits; a press on a cut-off corner goes to what lies beneath.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!roundedShape(QRectF(widget->rect()), cornerRadius()).contains(mouse->position())) {
            mouse->ignore();
            return true;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

PlateButtonStyle* PlateButtonStyle::apply(QAbstractButton* button)
{
    auto* style = new PlateButtonStyle;
    style->attach(button);
    return style;
}

void PlateButtonStyle::paintFace(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                                 ColorScheme scheme) const
{
    shell::look::paintAtOpacity(painter, rect, pressed ? pressedOpacity : 1.0, [&](QPainter& p, const QRectF& face) {
        paintRounded(p, face, cornerRadius(), Palette::surfaceHigh().resolve(scheme),
                     Palette::strokeMuted().resolve(scheme), 1, Palette::textPrimary().resolve(scheme), label);
    });
}

SegmentStyle* SegmentStyle::apply(QAbstractButton* button, bool selected, qreal padding)
{
    auto* style = new SegmentStyle(selected, padding);
    style->button_ = button;
    style->attach(button);
    return style;
}

void SegmentStyle::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    if (button_)
        button_->update();
}

void SegmentStyle::paintFace(QPainter& painter, const QRectF& rect, const QString& label, bool,
                             ColorScheme scheme) const
{
    paintRounded(painter, rect, cornerRadius(), selected_ ? Palette::surfaceHigh().resolve(scheme) : Qt::transparent,
                 selected_ ? Palette::strokeMuted().resolve(scheme) : Qt::transparent, 0.5,
                 (selected_ ? Palette::textPrimary() : Palette::textSecondary()).resolve(scheme), label);
}

} // namespace settings
