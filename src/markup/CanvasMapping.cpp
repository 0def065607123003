/*
 * Fits the shown part of the picture, or the backdrop layout around it, into the canvas and
 * converts between canvas points and picture pixels. The constructor settles one zoom and one
 * origin, and both conversions and both rectangles derive from them, so toPicture undoes toCanvas.
 */
#include "markup/CanvasMapping.h"

#include <algorithm>
#include <cmath>

namespace markup {

CanvasMapping::CanvasMapping(const QRectF& shown, const std::optional<BackdropLayout>& layout, double scale,
                             QSizeF bounds, double dpr)
    : shown_(shown), layout_(layout)
{
    const QSizeF content = layout ? layout->canvas : shown.size();
    const double available = std::max(0.0, bounds.width() - 2 * margin);
    const double availableHeight = std::max(0.0, bounds.height() - 2 * margin);
    const double natural = scale > 0 ? 1 / scale : 1;
    const double w = content.width() > 0 ? available / content.width() : natural;
    const double h = content.height() > 0 ? availableHeight / content.height() : natural;
    // The tightest limit wins: 2000 by 1000 pixels at scale 2 in bounds of 840 by 640 gives 0.5,
    // 800 / 2000 = 0.4 and 600 / 1000 = 0.6, so the zoom is 0.4. The floor of 0.01 keeps toPicture
    // from dividing by zero when the margins use up the bounds.
    zoom_ = std::max(0.01, std::min({natural, w, h}));
    const QPointF card = layout ? layout->picture.topLeft() : QPointF(0, 0);
    // On whole device pixels, so that a picture at its natural size is drawn pixel for pixel.
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    // The origin belongs to the picture, not to the backdrop: the content is centred first, then
    // the card's offset is added. A card 100 pixels in at zoom 0.4 lies 40 points right of the
    // backdrop's edge.
    origin_ = QPointF(snap(card.x() * zoom_ + (bounds.width() - content.width() * zoom_) / 2),
                      snap(card.y() * zoom_ + (bounds.height() - content.height() * zoom_) / 2));
}

QPointF CanvasMapping::toPicture(QPointF v) const
{
    return shown_.topLeft() + (v - origin_) / zoom_;
}

QPointF CanvasMapping::toCanvas(QPointF p) const
{
    return origin_ + (p - shown_.topLeft()) * zoom_;
}

QRectF CanvasMapping::pictureOnCanvas() const
{
    return QRectF(origin_, shown_.size() * zoom_);
}

QRectF CanvasMapping::backdropOnCanvas() const
{
    if (!layout_)
        return QRectF();
    const QRectF card = layout_->picture;
    return QRectF(origin_.x() - zoom_ * card.x(), origin_.y() - zoom_ * card.y(), zoom_ * layout_->canvas.width(),
                  zoom_ * layout_->canvas.height());
}

} // namespace markup
