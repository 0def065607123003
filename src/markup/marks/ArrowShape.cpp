/*
 * Keeps an arrow as two end points and derives its box, hit area and painted path from them. The
 * path builder stands apart from the shape because number badges draw their pointers with it too.
 */
#include "markup/marks/ArrowShape.h"

#include "markup/MarkupGeometry.h"
#include "markup/render/MarkStyle.h"

#include <QPainter>

#include <algorithm>

namespace markup {

using namespace geometry;

QRectF ArrowShape::bounds(double) const
{
    return QRectF(std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::abs(from.x() - to.x()),
                  std::abs(from.y() - to.y()));
}

QList<QPointF> ArrowShape::handlePoints() const
{
    return {from, to};
}

bool ArrowShape::hits(QPointF p, double tolerance, double unit) const
{
    // Measured to the shaft; the head's two strokes add no hit area of their own.
    return distanceToSegment(p, from, to) <= tolerance + lineHalfWidth * unit;
}

void ArrowShape::move(QPointF d)
{
    from += d;
    to += d;
}

void ArrowShape::reshape(int handle, QPointF p, double)
{
    (handle == 0 ? from : to) = p;
}

bool ArrowShape::operator==(const ArrowShape& other) const
{
    return same(from, other.from) && same(to, other.to);
}

} // namespace markup

namespace markup {

QPainterPath arrowPath(QPointF from, QPointF to, double unit)
{
    const double theta = std::atan2(to.y() - from.y(), to.x() - from.x());
    QPainterPath path(from);
    path.lineTo(to);
    for (const double phi : {theta + style::arrowHeadAngle, theta - style::arrowHeadAngle}) {
        // Each head stroke starts behind the tip and runs into it, turned to one side of the
        // shaft. With both ends equal, atan2 gives 0 and the head points right.
        path.moveTo(to.x() - style::arrowHead * unit * std::cos(phi), to.y() - style::arrowHead * unit * std::sin(phi));
        path.lineTo(to);
    }
    return path;
}

void ArrowShape::draw(QPainter& p, const MarkInk& ink, double unit) const
{
    strokeWithOutline(p, arrowPath(from, to, unit), ink.fill, unit);
}

} // namespace markup
