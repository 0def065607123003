/*
 * Draws push buttons as rounded plates with a centred label and lets only the plate's shape take
 * mouse presses. The style turns a button's style option into a Face, a short-lived value that
 * supplies colours, size and painting; other controls fall through to the base style. apply()
 * gives a button a style of its own, and polish() adds the event filter, which tests hits with the
 * same corner radius that the painting uses.
 */
#include "shell/look/QBButtonStyle.h"

#include "shell/look/Palette.h"
#include "shell/look/Plate.h"
#include "shell/look/TextBlock.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace shell::look {

QFont QBButtonStyle::Face::font()
{
    return systemFont(12, QFont::Medium);
}

QPainterPath QBButtonStyle::Face::shape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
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
    // Disabled wins over pressed, so a disabled button that is still sunken stays at 0.45.
    if (!enabled)
        return 0.45;
    return pressed ? 0.75 : 1.0;
}

QSize QBButtonStyle::Face::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize text(metrics.horizontalAdvance(label), metrics.height());
    // A label 50 wide and 15 high gives 74 by 27: 12 on the left and right, 6 above and below.
    return text.grownBy(padding);
}

void QBButtonStyle::Face::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const
{
    painter.save();
    painter.setOpacity(opacity());
    const DynamicColor* edge = border();
    paintPlate(painter, rect, cornerRadius, fill().resolve(scheme),
               edge ? std::optional<QColor>(edge->resolve(scheme)) : std::nullopt);
    painter.setFont(font());
    painter.setPen(textColor().resolve(scheme));
    // Takes off the padding that sizeHint() added. With TextShowMnemonic an ampersand underlines
    // the letter after it and is not drawn itself.
    painter.drawText(rect.marginsRemoved(QMarginsF(padding)), Qt::AlignCenter | Qt::TextShowMnemonic, label);
    painter.restore();
}

QBButtonStyle::QBButtonStyle(bool primary) : primary_(primary)
{
}

QBButtonStyle* QBButtonStyle::apply(QAbstractButton* button, bool primary)
{
    auto* style = new QBButtonStyle(primary);
    // QWidget::setStyle() takes no ownership, so this parent link is what deletes the style along
    // with the button.
    style->setParent(button);
    button->setStyle(style);
    button->setFont(Face::font());
    button->updateGeometry();
    return style;
}

void QBButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const Face face{button->text, bool(button->state & State_Sunken), primary_, bool(button->state & State_Enabled)};
    face.paint(*painter, QRectF(button->rect), appearanceOf(widget));
}

QSize QBButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Pressed and enabled can be fixed here because they change only the opacity, not the size.
    return Face{button->text, false, primary_, true}.sizeHint();
}

void QBButtonStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton*>(widget))
        widget->installEventFilter(this);
}

void QBButtonStyle::unpolish(QWidget* widget)
{
    widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool QBButtonStyle::eventFilter(QObject* watched, QEvent* event)
{
    // Only the rounded rectangle takes hits; a press on a cut-off corner goes to what lies beneath.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!Face::shape(QRectF(widget->rect())).contains(mouse->position())) {
            // Both steps are needed: returning true keeps the press from the button, and ignoring
            // the event lets Qt offer it to the parent widget.
            mouse->ignore();
            return true;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace shell::look
