#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace look {

// ":/icons/<name>.svg"
QString symbolPath(const QString& name);

// Draws a single-colour picture (SVG) as a template: its shape, filled with `color`, scaled to fit
// `rect` and centred. False when the picture cannot be read.
bool drawTemplate(QPainter& painter, const QString& path, const QRectF& rect, const QColor& color);

} // namespace look
