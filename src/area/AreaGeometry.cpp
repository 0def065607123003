/*
 * Works out where the marks, label and loupe go around a selection, without any state of its own,
 * and splits painting into low bands. loupeFrame() applies besideCorner() to each axis separately.
 */
#include "area/AreaGeometry.h"

#include <algorithm>
#include <cmath>

namespace area {

double roundAway(double value)
{
    return std::round(value);
}

std::vector<Grip> gripsFor(const QRectF& r, QPointF dragged)
{
    // A 40 by 100 selection gets arms of 10, a 200 by 100 one gets 14 instead of 25.
    const double arm = std::min(0.25 * std::min(r.width(), r.height()), 14.0);
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.01; };
    std::vector<Grip> grips;
    // Left corners come first and tops at even indices; the signs below depend on this order.
    const double xs[] = {r.left(), r.left(), r.right(), r.right()};
    const double ys[] = {r.top(), r.bottom(), r.top(), r.bottom()};
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i];
        const double y = ys[i];
        if (near(x, dragged.x()) && near(y, dragged.y()))
            continue;
        // A zero-wide rectangle's one edge counts as the minimum side.
        const double sx = (i < 2 || r.width() == 0) ? 1 : -1;
        const double sy = (i % 2 == 0 || r.height() == 0) ? 1 : -1;
        grips.push_back({QPointF(x + sx * arm, y), QPointF(x, y), QPointF(x, y + sy * arm)});
    }
    return grips;
}

double besideCorner(double corner, double gap, double size, double extent, bool afterFirst)
{
    const double after = corner + gap;
    const double before = corner - gap - size;
    // With corner 1200, gap 18, size 126 and extent 1280, after is 1218 and would end at 1344,
    // past 1272, so before, 1056, is taken.
    const bool afterFits = after + size <= extent - 8;
    const bool beforeFits = before >= 8;
    if (afterFirst)
        return afterFits ? after : beforeFits ? before : after;
    return beforeFits ? before : afterFits ? after : before;
}

QPointF loupeFrame(std::optional<QPointF> anchor, QPointF corner, QSizeF canvas)
{
    return {besideCorner(corner.x(), 18, loupeSide, canvas.width(), anchor && corner.x() >= anchor->x()),
            besideCorner(corner.y(), 18, loupeSide, canvas.height(), anchor && corner.y() >= anchor->y())};
}

void paintInBands(const QRegion& area, const std::function<void(const QRegion& band)>& paint)
{
    // Few enough rows, even at a few spans a row, to stay on this thread.
    constexpr int rows = 16;
    const QRect bounds = area.boundingRect();
    // bottom() is the last row itself, hence <=. An area of 40 rows gives bands of 16, 16 and 8;
    // an empty one gives none.
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const QRegion band = area & QRect(bounds.left(), top, bounds.width(), rows);
        if (!band.isEmpty())
            paint(band);
    }
}

} // namespace area
