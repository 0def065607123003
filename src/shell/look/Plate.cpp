/*
 * Fills a rounded rectangle and strokes an optional border on a path set in by half the pen's
 * width, leaving the painter's state as it was.
 */
#include "shell/look/Plate.h"

#include <QPainter>
#include <QPainterPath>

namespace shell::look {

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
        // For a radius of 7 the border's path gets 6.5, which keeps both curves concentric; the
        // lower limit stops a radius of 0 from turning negative.
        const qreal inner = std::max<qreal>(0, radius - 0.5);
        edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
        painter.strokePath(edge, QPen(*border, 1));
    }
    painter.restore();
}

} // namespace shell::look
