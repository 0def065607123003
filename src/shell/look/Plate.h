#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace shell::look {

// A rounded rectangle filled with `fill` and, when given, a 1-point border inside its edge, drawn
// over the fill. A radius of 0 gives square corners.
void paintPlate(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const std::optional<QColor>& border);

} // namespace shell::look
