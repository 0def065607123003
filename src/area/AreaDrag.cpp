/*
 * Keeps a drag rectangle on whole pixels inside the image: pointer positions have the nudge offset
 * added, then are rounded and clamped, before they move a corner or the whole rectangle.
 */
#include "area/AreaDrag.h"

#include <algorithm>
#include <cmath>

namespace area {

namespace {

double snap(double value, double limit)
{
    const double r = std::round(value); // halves away from zero
    if (!(r > 0))                       // NaN too: a lost pointer position lands on the edge
        return 0;
    return std::min(r, limit);
}

} // namespace

AreaDrag::AreaDrag(QSizeF display, QPointF start) : display(display)
{
    anchor = corner = snapped(start);
}

QPointF AreaDrag::snapped(QPointF p) const
{
    return {snap(p.x(), display.width()), snap(p.y(), display.height())};
}

void AreaDrag::update(bool carrying, QPointF to)
{
    const QPointF target = snapped(to + offset);
    if (!carrying) {
        corner = target;
        return;
    }
    const QRectF r = rect();
    double dx = target.x() - corner.x();
    dx = std::max(dx, -r.left());
    // With the left edge at 30, a pointer movement of -50 is cut to -30. The corner then lags
    // behind the pointer, and the rectangle stays at the edge until the pointer has come back past
    // the corner.
    dx = std::min(dx, display.width() - r.right());
    double dy = target.y() - corner.y();
    dy = std::max(dy, -r.top());
    dy = std::min(dy, display.height() - r.bottom());
    anchor += QPointF(dx, dy);
    corner += QPointF(dx, dy);
}

void AreaDrag::nudge(int dx, int dy)
{
    const QPointF n = snapped(corner + QPointF(dx, dy));
    // Only the movement left after clamping is added, so nudging against an edge does not build up
    // an offset.
    offset += n - corner;
    corner = n;
}

QRectF AreaDrag::rect() const
{
    return QRectF(std::min(anchor.x(), corner.x()), std::min(anchor.y(), corner.y()), std::abs(corner.x() - anchor.x()),
                  std::abs(corner.y() - anchor.y()));
}

bool AreaDrag::operator==(const AreaDrag& o) const
{
    const auto same = [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); };
    return display.width() == o.display.width() && display.height() == o.display.height() && same(anchor, o.anchor)
           && same(corner, o.corner) && same(offset, o.offset);
}

} // namespace area
