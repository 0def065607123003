#include "markup/marks/ArrowShape.h"

#include "markup/MarkupGeometry.h"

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
