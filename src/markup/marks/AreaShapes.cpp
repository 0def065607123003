/*
 * Hit-tests, reshapes, compares and paints the rectangle-based marks. A drag arrives as a handle
 * index and a point, and the corner opposite that handle is the anchor. Text scales its font
 * together with its frame, while the blur carries text lines that have to follow its rectangle.
 * Drawing works on standardized copies and leaves the stored rectangles alone.
 */
#include "markup/marks/AreaShapes.h"

#include "markup/MarkupGeometry.h"
#include "markup/render/MarkStyle.h"

#include <QPainter>

#include <algorithm>

namespace markup {

using namespace geometry;

namespace {

QPointF oppositeCorner(const QRectF& r, int handle)
{
    // Adding 4 before the last modulo admits negative handles: -1 counts as 3, whose opposite is
    // 1.
    return corners(r).at(((handle % 4) + 4 + 2) % 4);
}

QRectF reshapedArea(const QRectF& r, int handle, QPointF p, double unit)
{
    return spanned(p, oppositeCorner(r, handle), minimumSide * unit);
}

bool insideGrown(const QRectF& r, QPointF p, double d)
{
    const auto grown = outset(r, d);
    return grown && contains(*grown, p);
}

} // namespace

QList<QPointF> RectArea::handlePoints() const
{
    return corners(rect);
}
QList<QPointF> TextShape::handlePoints() const
{
    return corners(frame);
}

bool BoxShape::hits(QPointF p, double tolerance, double unit) const
{
    const double g = tolerance + lineHalfWidth * unit;
    // A band g wide on either side of the edge. If shrinking leaves no rectangle, the second test
    // excludes nothing and the whole of a small box reacts.
    return insideGrown(rect, p, g) && !insideGrown(rect, p, -g);
}

bool HighlightShape::hits(QPointF p, double tolerance, double) const
{
    return insideGrown(rect, p, tolerance);
}
bool TextShape::hits(QPointF p, double tolerance, double) const
{
    return insideGrown(frame, p, tolerance);
}
bool BlurShape::hits(QPointF p, double tolerance, double) const
{
    return insideGrown(rect, p, tolerance);
}

void RectArea::reshape(int handle, QPointF p, double unit)
{
    rect = reshapedArea(rect, handle, p, unit);
}

void BlurShape::reshape(int handle, QPointF p, double unit)
{
    RectArea::reshape(handle, p, unit);
    // While the list is empty, blurPatchImage pixelates the whole area.
    lines.clear();
}

void BlurShape::move(QPointF d)
{
    RectArea::move(d);
    for (QRectF& line : lines)
        line.translate(d);
}

void TextShape::reshape(int handle, QPointF p, double unit)
{
    const double h = frame.height();
    // Negated comparisons turn away NaN as well as zero and negative values; both numbers are
    // divisors below.
    if (!(h > 0) || !(size > 0))
        return;
    const QPointF o = oppositeCorner(frame, handle);
    // Height alone sets the scale: with h 20 and size 10, a pointer 30 above or below the opposite
    // corner gives f 1.5 and size 15, font limits permitting. Taking the absolute value means the
    // label doesn't flip when the pointer crosses that corner.
    double f = std::abs(p.y() - o.y()) / h;
    f = std::max(f, smallestFont * unit / size);
    f = std::min(f, largestFont * unit / size);
    const double width = frame.width() * f, height = h * f;
    const int corner = ((handle % 4) + 4) % 4;
    const double x = (corner == 0 || corner == 3) ? o.x() - width : o.x();
    const double y = (corner == 0 || corner == 1) ? o.y() - height : o.y();
    frame = QRectF(x, y, width, height);
    size *= f;
}

bool BoxShape::operator==(const BoxShape& other) const
{
    return same(rect, other.rect);
}
bool HighlightShape::operator==(const HighlightShape& other) const
{
    return same(rect, other.rect);
}

bool TextShape::operator==(const TextShape& other) const
{
    return text == other.text && same(frame, other.frame) && same(size, other.size);
}

bool BlurShape::operator==(const BlurShape& other) const
{
    return same(rect, other.rect) && same(lines, other.lines) && cover == other.cover && seed == other.seed;
}

} // namespace markup

namespace markup {

void BoxShape::draw(QPainter& p, const MarkInk& ink, double unit) const
{
    const QRectF r = standardized(rect);
    const double radius = std::min({style::boxCorner * unit, r.width() / 2, r.height() / 2});
    strokeWithOutline(p, roundedPath(r, radius), ink.fill, unit);
}

void HighlightShape::draw(QPainter& p, const MarkInk& ink, double unit) const
{
    QColor fill = ink.fill;
    fill.setAlphaF(float(style::highlightAlpha));
    p.fillPath(roundedPath(standardized(rect), style::highlightCorner * unit), fill);
}

void TextShape::draw(QPainter& p, const MarkInk& ink, double unit) const
{
    const QRectF f = standardized(frame);
    const double r = std::min(f.height() / 2, 0.42 * size);
    const double margin = style::textMargin * unit;
    // The white plate goes down first, its radius enlarged by the margin so that the rim stays
    // even round the corners.
    p.fillPath(roundedPath(f.adjusted(-margin, -margin, margin, margin), margin + r), Qt::white);
    p.fillPath(roundedPath(f, r), ink.fill);
    const QSizeF measured = markTextSize(text, MarkWeight::semibold, size);
    drawMarkText(p, text, MarkWeight::semibold, size, f.center() - QPointF(measured.width() / 2, measured.height() / 2),
                 ink.text);
}

} // namespace markup
