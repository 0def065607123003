/*
 * Paints bordered rounded panels, and fades arbitrary content as one piece by way of an offscreen
 * image.
 */
#include "look/Plate.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace look {

void paintPlate(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const std::optional<QColor>& border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    QPainterPath plate;
    plate.addRoundedRect(rect, radius, radius);
    painter.fillPath(plate, fill);
    if (border) {
        QPainterPath edge;
        // A 1-wide pen straddles its path, so moving the path in by half keeps the whole stroke
        // inside `rect`. The radius shrinks with it, 7 to 6.5, and stops at 0 for square corners.
        const qreal inner = std::max<qreal>(0, radius - 0.5);
        edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
        painter.strokePath(edge, QPen(*border, 1));
    }
    painter.restore();
}

void paintAtOpacity(QPainter& painter, const QRectF& rect, qreal opacity,
                    const std::function<void(QPainter& layer, const QRectF& rect)>& paint)
{
    // Here `paint` gets the caller's painter and the rect in place, not at the origin, so it has
    // to work from the rect it is handed.
    if (opacity >= 1) {
        paint(painter, rect);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels: 30 × 18 at a ratio of 2 makes a 60 × 36 image.
    QImage layer((rect.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        paint(p, QRectF(QPointF(0, 0), rect.size()));
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(rect.topLeft(), layer);
    painter.restore();
}

} // namespace look
