#pragma once

#include "markup/Backdrop.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace markup {

// Where the canvas shows the picture: the part of it shown, on the backdrop layout when there is one,
// scaled to fit the bounds within a margin but never above its natural size, and centred. Made afresh
// whenever it is needed, so that it follows the editor and the canvas size.
class CanvasMapping {
public:
    // Free space in points between the bounds and what the canvas shows.
    static constexpr double margin = 20;

    // scale is the capture's pixels per point; dpr the canvas's device pixel ratio.
    CanvasMapping(const QRectF& shown, const std::optional<BackdropLayout>& layout, double scale, QSizeF bounds,
                  double dpr);

    const QRectF& shown() const { return shown_; }
    const std::optional<BackdropLayout>& layout() const { return layout_; }
    // Canvas points per picture pixel.
    double zoom() const { return zoom_; }
    // Where the top-left corner of the shown part is drawn.
    QPointF origin() const { return origin_; }

    QPointF toPicture(QPointF canvasPoint) const;
    QPointF toCanvas(QPointF picturePoint) const;
    QRectF pictureOnCanvas() const;
    // The whole backdrop on the canvas; valid only with a layout.
    QRectF backdropOnCanvas() const;

private:
    QRectF shown_;
    std::optional<BackdropLayout> layout_;
    double zoom_ = 1;
    QPointF origin_;
};

} // namespace markup
