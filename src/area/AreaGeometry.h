#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Placement rules of the area selector's views, in top-left points of one display's canvas.
namespace area {

inline constexpr double loupeSide = 126;

// Nearest whole number, halves away from zero.
double roundAway(double value);

// One L-shaped corner mark: from the end of one arm to the corner to the end of the other.
using Grip = std::array<QPointF, 3>;

// The corner marks of a selection; the corner within 0.01 of `dragged` gets none (the pointer and the
// loupe are there). Arms run along the edges into the selection, min(a quarter of the shorter side,
// 14) long.
std::vector<Grip> gripsFor(const QRectF& selection, QPointF dragged);

// One axis of a view of `size` placed `gap` from `corner`: after it (right, below) or before it, 8
// points inside the canvas's `extent` where it fits; the first choice stands when neither fits.
double besideCorner(double corner, double gap, double size, double extent, bool afterFirst);

// The loupe's origin: 18 points from `corner` on the side away from `anchor`, at least 8 points
// inside the canvas where it fits. Without an anchor it goes up and to the left first.
QPointF loupeFrame(std::optional<QPointF> anchor, QPointF corner, QSizeF canvas);

// Paints `area` a few rows at a time. Qt's raster engine hands the rows of a tall fill to a thread
// pool, and that hand-over costs more than a pointer move's own painting.
void paintInBands(const QRegion& area, const std::function<void(const QRegion& band)>& paint);

} // namespace area
