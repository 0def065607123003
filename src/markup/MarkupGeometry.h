#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cmath>
#include <optional>

// Plain geometry for marks. Qt's own == on points and rectangles is fuzzy; the markup model needs
// exact equality so that an edit that changes nothing, and only such an edit, is dropped.
namespace markup::geometry {

// Lengths in layout units (multiplied by the document's unit).
inline constexpr double badgeRadius = 15;
inline constexpr double lineHalfWidth = 3.5;
inline constexpr double minimumSide = 4;
inline constexpr double smallestFont = 8;
inline constexpr double largestFont = 96;
inline constexpr double keptBadgeReach = 17.5;

// Exact, and reflexive: a NaN equals itself so that an unchanged value never counts as a change.
inline bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
inline bool same(QPointF a, QPointF b)
{
    return same(a.x(), b.x()) && same(a.y(), b.y());
}
inline bool same(QSizeF a, QSizeF b)
{
    return same(a.width(), b.width()) && same(a.height(), b.height());
}
// Rectangles compare as the areas they describe: standardised first.
bool same(const QRectF& a, const QRectF& b);
bool same(const std::optional<QRectF>& a, const std::optional<QRectF>& b);
bool same(const QList<QRectF>& a, const QList<QRectF>& b);

// With positive width and height.
QRectF standardized(const QRectF& r);
// The overlap of two rectangles; none when they do not meet (touching edges give an empty one).
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);
// The smallest whole-pixel rectangle that contains r.
QRectF integral(const QRectF& r);
bool isEmpty(const QRectF& r);
// Half-open like the pixels it covers: the minimum edges belong to it, the maximum ones do not.
bool contains(const QRectF& r, QPointF p);
// Grown (d > 0) or shrunk (d < 0) on every side; none when shrinking leaves nothing.
std::optional<QRectF> outset(const QRectF& r, double d);

double distanceToSegment(QPointF p, QPointF a, QPointF b);
double distanceToRect(QPointF p, const QRectF& r);

// Corners in handle order: top-left, top-right, bottom-right, bottom-left.
QList<QPointF> corners(const QRectF& r);
// The rectangle spanned by two points, each side at least minimum, growing right and down.
QRectF spanned(QPointF p, QPointF o, double minimum);

} // namespace markup::geometry
