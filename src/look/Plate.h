#pragma once

#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace look {

// A rounded rectangle filled with `fill` and, when given, a 1-point border inside its edge, drawn
// over the fill. A radius of 0 gives square corners.
void paintPlate(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const std::optional<QColor>& border);

// Runs `paint` on a layer over `rect` (given to it at the origin) and draws that layer at `opacity`, so
// that overlapping parts dim together instead of showing through each other.
void paintAtOpacity(QPainter& painter, const QRectF& rect, qreal opacity,
                    const std::function<void(QPainter& layer, const QRectF& rect)>& paint);

} // namespace look
