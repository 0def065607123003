#pragma once

#include "markup/Backdrop.h"
#include "markup/MarkupDocument.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace markup {

// Everything a mark may paint, in picture pixels: its bounds with room for strokes, heads and rings.
QRectF inkBounds(const Mark& mark, double unit);

// Draws one mark in picture pixels (blur marks are drawn by drawPicture).
void drawMark(QPainter& p, const Mark& mark, double unit);

// The patch of a blur mark; the canvas answers from its cache, a copy computes it afresh.
using PatchSource = std::function<std::optional<QImage>(const Mark&)>;

// The picture, then the blur marks (patches, or the cover colour where there is none), then every
// other mark, in document order, in picture pixels. Marks that paint nothing inside `visible` are
// left out.
void drawPicture(QPainter& p, const MarkupDocument& document, const QImage& picture, const PatchSource& patches,
                 const std::optional<QRectF>& visible = std::nullopt);

// The marked-up picture at full size, cropped to the document's crop; none when it cannot be made.
std::optional<QImage> flattenMarkup(const MarkupDocument& document, const QImage& picture);

// The backdrop's gradient over `backdrop`, and with the shadow on the card (filled in the middle stop)
// casting a soft shadow; the caller then draws the picture onto the card.
void paintBackdrop(QPainter& p, const ColorStops& stops, bool shadow, const QRectF& backdrop, const QRectF& card,
                   double radius);

// A flattened picture placed on its backdrop as a copy is: the canvas of the backdrop's layout, the
// picture clipped to rounded corners unless it has window corners of its own, and the hairline
// outline where the backdrop asks for one. `scale` is the capture's pixels per point.
std::optional<QImage> composeOnBackdrop(const QImage& flat, const Backdrop& backdrop,
                                        std::optional<double> edgeLuminance, std::optional<double> windowCornerRadius,
                                        double scale);

} // namespace markup
