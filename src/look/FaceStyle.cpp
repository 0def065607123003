/*
 * Replaces the drawing, sizing and hit area of a push button with those of a rounded face, while
 * other elements go to the base style. attach() sets the style on the button, which makes Qt call
 * polish(), and that installs the event filter guarding the corners. Subclasses supply the radius,
 * size and painting through the virtual methods.
 */
#include "look/FaceStyle.h"

#include "look/TextBlock.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <cmath>

namespace look {

QFont FaceStyle::labelFont()
{
    return systemFont(12, QFont::Medium);
}

QPainterPath FaceStyle::faceShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void FaceStyle::attach(QAbstractButton* button)
{
    // QWidget::setStyle() takes no ownership, so the button is made the parent to delete the style
    // with it. One style object therefore serves one button.
    setParent(button);
    button->setStyle(this);
    button->setFont(labelFont());
    button->updateGeometry();
}

QSize FaceStyle::paddedSize(const QString& label, qreal padding, int height)
{
    const qreal text = QFontMetricsF(labelFont()).horizontalAdvance(label);
    // Rounded up so that the label is not cut: a text of 41.3 with padding 10 needs 61.3 and gets
    // 62.
    return {int(std::ceil(text + 2 * padding)), height};
}

void FaceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Keeps pen, brush and other changes made by paintFace() from reaching whatever is drawn next.
    painter->save();
    paintFace(*painter, QRectF(button->rect),
              {button->text, bool(button->state & State_Sunken), bool(button->state & State_Enabled)},
              appearanceOf(widget));
    painter->restore();
}

QSize FaceStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The size Qt worked out is ignored; the label alone decides.
    return faceSize(button->text);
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
        // This cast relies on polish() installing the filter on buttons only.
        auto* widget = static_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // On a 40 by 24 face with radius 12, the point (1, 1) lies about 15.6 from the corner's
        // centre (12, 12) and is outside.
        if (!faceShape(QRectF(widget->rect()), cornerRadius()).contains(mouse->position())) {
            // Returning true keeps the press from the button, and ignoring it lets Qt offer it to
            // the parent widget.
            mouse->ignore();
            return true;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

} // namespace look
