/*
 * Finds icons among the resources and draws an SVG as a tinted silhouette. The picture is rendered
 * to a transparent image first, because recolouring on the target itself would affect what is
 * already painted there.
 */
#include "look/Symbol.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace look {

QString symbolPath(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

bool drawTemplate(QPainter& painter, const QString& path, const QRectF& rect, const QColor& color)
{
    QSvgRenderer svg(path);
    // An empty rect also returns false, before any image is made for it.
    if (!svg.isValid() || rect.isEmpty())
        return false;
    // Without a usable view box there are no proportions to keep, and the picture fills `rect`.
    QSizeF size = svg.viewBoxF().size();
    if (size.isEmpty())
        size = rect.size();
    // A 20 × 10 view box in a 16 × 16 rect becomes 16 × 8, placed 4 below the top.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);

    // Render at device resolution, then keep only the shape and fill it with the colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage shape(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), size));
        // SourceIn keeps the alpha already rendered and replaces the colour, so the SVG's own
        // colours do not matter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), size), color);
    }
    painter.drawImage(target, shape);
    return true;
}

} // namespace look
