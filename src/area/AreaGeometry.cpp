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
    const double arm = std::min(0.25 * std::min(r.width(), r.height()), 14.0);
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.01; };
    std::vector<Grip> grips;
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

namespace {

// One axis of the loupe's placement: after the corner (right, below) or before it (left, above).
double loupeAxis(double corner, double extent, bool afterFirst)
{
    const double after = corner + 18;
    const double before = corner - 18 - loupeSide;
    const bool afterFits = after + loupeSide <= extent - 8;
    const bool beforeFits = before >= 8;
    if (afterFirst)
        return afterFits ? after : beforeFits ? before : after;
    return beforeFits ? before : afterFits ? after : before;
}

} // namespace

QPointF loupeFrame(std::optional<QPointF> anchor, QPointF corner, QSizeF canvas)
{
    return {loupeAxis(corner.x(), canvas.width(), anchor && corner.x() >= anchor->x()),
            loupeAxis(corner.y(), canvas.height(), anchor && corner.y() >= anchor->y())};
}

} // namespace area
