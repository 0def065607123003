/*
 * Handles the numbered badge and its optional pointer: a disc of radius badgeRadius times unit,
 * plus a segment from its centre to the pointer. Bounds, hits and drawing all work from that
 * radius, so they must be given the same unit to agree. The pointer may be absent, and each method
 * that reads it checks first.
 */
#include "markup/marks/NumberShape.h"

#include "markup/MarkupGeometry.h"
#include "markup/render/MarkStyle.h"

#include <QPainter>

#include <algorithm>

namespace markup {

using namespace geometry;

QRectF NumberShape::bounds(double unit) const
{
    const double r = badgeRadius * unit;
    QRectF square(at.x() - r, at.y() - r, 2 * r, 2 * r);
    if (!pointer)
        return square;
    // Joins the badge's square with the pointer: radius 10 at (50, 50) and a pointer at (80, 45)
    // give left 40, top 40, width 40, height 20.
    const double left = std::min(square.left(), pointer->x()), top = std::min(square.top(), pointer->y());
    return QRectF(left, top, std::max(square.right(), pointer->x()) - left,
                  std::max(square.bottom(), pointer->y()) - top);
}

QList<QPointF> NumberShape::handlePoints() const
{
    return pointer ? QList<QPointF>{*pointer} : QList<QPointF>{};
}

bool NumberShape::hits(QPointF p, double tolerance, double unit) const
{
    if (std::hypot(p.x() - at.x(), p.y() - at.y()) <= tolerance + badgeRadius * unit)
        return true;
    return pointer && distanceToSegment(p, at, *pointer) <= tolerance + lineHalfWidth * unit;
}

void NumberShape::move(QPointF d)
{
    at += d;
    if (pointer)
        *pointer += d;
}

void NumberShape::reshape(int, QPointF p, double)
{
    // Also creates the pointer on a badge that had none.
    pointer = p;
}

bool NumberShape::operator==(const NumberShape& other) const
{
    if (number != other.number || !same(at, other.at) || pointer.has_value() != other.pointer.has_value())
        return false;
    // The presence check above makes reading the other pointer valid here.
    return !pointer || same(*pointer, *other.pointer);
}

} // namespace markup

namespace markup {

void NumberShape::draw(QPainter& p, const MarkInk& ink, double unit) const
{
    const double r = badgeRadius * unit;
    if (pointer && std::hypot(pointer->x() - at.x(), pointer->y() - at.y()) > r)
        strokeWithOutline(p, arrowPath(at, *pointer, unit), ink.fill, unit);
    // The arrow starts at the badge's centre, so the disc has to be painted after it to hide the
    // inner end of the shaft.
    p.save();
    p.setPen(Qt::NoPen);
    const double ring = r + style::badgeRing * unit;
    p.setBrush(Qt::white);
    p.drawEllipse(at, ring, ring);
    p.setBrush(ink.fill);
    p.drawEllipse(at, r, r);
    p.restore();
    const QString label = QString::number(number);
    const QSizeF size = markTextSize(label, MarkWeight::bold, r);
    drawMarkText(p, label, MarkWeight::bold, r, at - QPointF(size.width() / 2, size.height() / 2), ink.text);
}

} // namespace markup
