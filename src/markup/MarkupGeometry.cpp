/*
 * Works out the areas and distances that marks, crops and hit tests need. Functions that read a
 * rectangle's edges standardise it first, so a rectangle dragged up or to the left counts as the
 * same area as one dragged down and right. Results that may not exist come back as an empty
 * optional, which differs from a rectangle of zero size.
 */
#include "markup/MarkupGeometry.h"

#include <algorithm>

namespace markup::geometry {

// For example, x 10 with width -4 becomes x 6 with width 4.
QRectF standardized(const QRectF& r)
{
    return QRectF(QPointF(std::min(r.left(), r.left() + r.width()), std::min(r.top(), r.top() + r.height())),
                  QSizeF(std::abs(r.width()), std::abs(r.height())));
}

bool same(const QRectF& a, const QRectF& b)
{
    const QRectF x = standardized(a), y = standardized(b);
    return same(x.x(), y.x()) && same(x.y(), y.y()) && same(x.width(), y.width()) && same(x.height(), y.height());
}

bool same(const std::optional<QRectF>& a, const std::optional<QRectF>& b)
{
    // Two absent rectangles are the same; an absent one differs from any present one, even an
    // empty one.
    if (!a || !b)
        return !a && !b;
    return same(*a, *b);
}

bool same(const QList<QRectF>& a, const QList<QRectF>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QRectF& x, const QRectF& y) { return same(x, y); });
}

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b)
{
    const QRectF x = standardized(a), y = standardized(b);
    const double left = std::max(x.left(), y.left()), right = std::min(x.right(), y.right());
    const double top = std::max(x.top(), y.top()), bottom = std::min(x.bottom(), y.bottom());
    // Touching edges pass and give zero width or height. The tests are negated so that a NaN
    // reaching them gives no overlap.
    if (!(left <= right) || !(top <= bottom))
        return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

QRectF integral(const QRectF& r)
{
    const QRectF s = standardized(r);
    const double left = std::floor(s.left()), top = std::floor(s.top());
    // The far edges are rounded, not the size: 1.2 to 3.1 becomes 1 to 4, whereas rounding up the
    // width of 1.9 would stop at 3 and cut the end off.
    return QRectF(left, top, std::ceil(s.right()) - left, std::ceil(s.bottom()) - top);
}

bool isEmpty(const QRectF& r)
{
    // A negative size still covers an area, but a NaN size fails the comparison and counts as
    // empty.
    return !(std::abs(r.width()) > 0 && std::abs(r.height()) > 0) || std::isnan(r.x()) || std::isnan(r.y());
}

bool contains(const QRectF& r, QPointF p)
{
    const QRectF s = standardized(r);
    return p.x() >= s.left() && p.x() < s.right() && p.y() >= s.top() && p.y() < s.bottom();
}

std::optional<QRectF> outset(const QRectF& r, double d)
{
    const QRectF s = standardized(r);
    const double width = s.width() + 2 * d, height = s.height() + 2 * d;
    // A width of 10 shrunk by 5 gives a rectangle of zero width; shrunk by 6 it would be -2, so
    // there is none.
    if (!(width >= 0) || !(height >= 0))
        return std::nullopt;
    return QRectF(s.x() - d, s.y() - d, width, height);
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Both ends coincide, and the projection below would divide by zero.
    if (length2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // Clamping keeps the nearest point on the segment. From (0,0) to (10,0), the point (13,4)
    // projects to 1.3, is held at 1, and lies 5 away.
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double distanceToRect(QPointF p, const QRectF& r)
{
    const QRectF s = standardized(r);
    // At most one of the two differences is positive; between the edges the 0 wins, so points
    // inside are at distance 0.
    const double dx = std::max({s.left() - p.x(), 0.0, p.x() - s.right()});
    const double dy = std::max({s.top() - p.y(), 0.0, p.y() - s.bottom()});
    return std::hypot(dx, dy);
}

QList<QPointF> corners(const QRectF& r)
{
    const QRectF s = standardized(r);
    return {s.topLeft(), QPointF(s.right(), s.top()), s.bottomRight(), QPointF(s.left(), s.bottom())};
}

QRectF spanned(QPointF p, QPointF o, double minimum)
{
    // The smaller coordinates stay fixed: 10 and 8 with a minimum of 4 span 8 to 12.
    return QRectF(std::min(p.x(), o.x()), std::min(p.y(), o.y()), std::max(minimum, std::abs(p.x() - o.x())),
                  std::max(minimum, std::abs(p.y() - o.y())));
}

} // namespace markup::geometry
