/*
 * Draws the canvas in layers: the cached backdrop, then the picture with its marks and the crop or
 * selection on top, then the outline and the frame. Picture content is drawn in picture pixels
 * through a transform that matches the mapping, while backdrop, outline and frame use canvas
 * points, so a radius has to be multiplied by the zoom when it passes from one to the other. Blur
 * patches are cached by mark id and shared by the canvas and the thumbnail; each canvas paint ends
 * by dropping those it no longer needs.
 */
#include "markup/CanvasPainter.h"

#include "look/Palette.h"
#include "markup/CanvasMapping.h"
#include "markup/MarkupEditor.h"
#include "markup/render/BlurPatch.h"
#include "markup/render/MarkRendering.h"
#include "markup/render/MarkStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace markup {

namespace {

// The painter is already scaled by the zoom, so s, which is 1 / zoom, turns canvas points into
// picture pixels. At zoom 0.5 the pen is 3 pixels wide and still shows as 1.5 points.
void drawCropOverlay(QPainter& p, const QRectF& crop, const QRectF& outer, double s)
{
    // Under the odd-even rule the area inside both rectangles counts twice and stays unfilled, so
    // one fill darkens everything around the crop and leaves the crop clear.
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(outer);
    shade.addRect(crop);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.6f));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5 * s));
    p.drawRect(crop);
    const double arm = 14 * s;
    QPainterPath brackets;
    const auto bracket = [&](QPointF a, QPointF corner, QPointF b) {
        brackets.moveTo(a);
        brackets.lineTo(corner);
        brackets.lineTo(b);
    };
    const double l = crop.left(), t = crop.top(), r = crop.right(), b = crop.bottom();
    bracket({l + arm, t}, {l, t}, {l, t + arm});
    bracket({r - arm, t}, {r, t}, {r, t + arm});
    bracket({r - arm, b}, {r, b}, {r, b - arm});
    bracket({l + arm, b}, {l, b}, {l, b - arm});
    p.setPen(QPen(Qt::white, 3.5 * s));
    p.drawPath(brackets);
}

// Here unit goes to the mark's own bounds, while s keeps the line, the gap and the handles at a
// constant size on screen whatever the zoom.
void drawSelection(QPainter& p, const Mark& mark, double unit, double s)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(selectionColor, 1.5 * s));
    const double grow = 5 * s;
    p.drawRect(mark.bounds(unit).adjusted(-grow, -grow, grow, grow));
    const double side = 9 * s;
    for (const QPointF& at : mark.handlePoints()) {
        const QRectF handle(at.x() - side / 2, at.y() - side / 2, side, side);
        p.setBrush(Qt::white);
        p.drawPath(roundedPath(handle, 2 * s));
    }
}

// The line around the picture on a backdrop, light or dark against it.
void drawOutline(QPainter& p, OutlineShade shade, const QRectF& pictureOnCanvas, double radius)
{
    // Half a point inwards, the line of width 1 lies wholly inside the picture's edge. The radius
    // shrinks by the same half point to stay concentric, and is held to half of each side so that
    // a tiny picture still gets a valid path.
    const QRectF line = pictureOnCanvas.adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = std::max(0.0, std::min({line.width() / 2, line.height() / 2, radius - 0.5}));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade == OutlineShade::dark ? QColor::fromRgbF(0, 0, 0, 0.18f) : QColor::fromRgbF(1, 1, 1, 0.28f), 1));
    p.drawPath(roundedPath(line, r));
    p.restore();
}

} // namespace

CanvasPainter::CanvasPainter(const MarkupEditor& editor) : editor_(editor) {}

std::optional<QImage> CanvasPainter::blurPatch(const Mark& mark) const
{
    // A patch counts only while the mark's shape is unchanged. A moved or reshaped blur keeps its
    // id but fails the comparison, and the new patch then replaces the old one under that id.
    const auto found = patches_.constFind(mark.id());
    if (found != patches_.constEnd() && found->shape == mark.shape())
        return found->image;
    std::optional<QImage> image = blurPatchImage(mark, editor_.frame().image, editor_.document().unit);
    // A failure is not cached, so the next call tries again.
    if (!image)
        return std::nullopt;
    patches_.insert(mark.id(), Patch{mark.shape(), *image});
    return image;
}

void CanvasPainter::paint(QPainter& p, const QWidget& canvas, const MarkupDocument& doc,
                          const std::optional<QRectF>& cropDraft, const CanvasMapping& m, const QRect& dirtyRect)
{
    const QRectF pictureOnCanvas = m.pictureOnCanvas();
    std::optional<double> corner;
    double radius = 0;
    if (m.layout()) {
        corner = editor_.backdrop().cornerRadius();
        // In picture pixels, whichever way it is chosen: 12 points of corners at scale 2 make 24
        // pixels, which at zoom 0.5 are drawn as 12 canvas points.
        radius = corner ? *corner : doc.backdrop.corners * editor_.frame().scale;
        const BackdropPaint wanted{
            canvas.size(),
            canvas.devicePixelRatioF(),
            m.backdropOnCanvas(),
            pictureOnCanvas,
            radius * m.zoom(),
            colorStops(doc.backdrop.look, doc.backdrop.custom, editor_.backdrop().edgeBrightness()),
            doc.backdrop.shadow};
        drawBackdrop(p, wanted);
    } else if (backdropPainted_) {
        // Without a layout the layer is dropped, which frees its memory and makes the next
        // backdrop paint from scratch.
        backdropPainted_.reset();
        backdropLayer_ = QImage();
    }

    // Only a radius taken from the document rounds the clip. With a corner radius reported by the
    // backdrop the picture is clipped to its plain rectangle, though the backdrop and the outline
    // still use that radius.
    drawPictureAndMarks(p, doc, cropDraft, m, dirtyRect, m.layout() && !corner ? radius : 0);
    if (m.layout()) {
        if (const std::optional<OutlineShade> shade = doc.backdrop.outlineShade(editor_.backdrop().edgeBrightness()))
            drawOutline(p, *shade, pictureOnCanvas, m.zoom() * radius);
    }
    const QRectF content = m.layout() ? m.backdropOnCanvas() : pictureOnCanvas;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look::Palette::fill26().resolve(&canvas), 1));
    // Half a point outwards, so that the line surrounds the content without covering its edge
    // pixels.
    p.drawRect(content.adjusted(-0.5, -0.5, 0.5, 0.5));

    prunePatches(doc);
}

// The backdrop and its shadow, painted again only when they change.
void CanvasPainter::drawBackdrop(QPainter& p, const BackdropPaint& wanted)
{
    // An empty backdropPainted_ also differs from wanted, so the first paint always fills the
    // layer. A new field that affects the backdrop's look must be part of BackdropPaint, or a
    // change of it would leave the old layer on screen.
    if (backdropPainted_ != wanted) {
        // Rounded up so that a fractional size is still covered: 801 points at a ratio of 1.5 need
        // 1201.5 pixels and get 1202.
        backdropLayer_ = QImage(
            QSize(int(std::ceil(wanted.size.width() * wanted.dpr)), int(std::ceil(wanted.size.height() * wanted.dpr))),
            QImage::Format_ARGB32_Premultiplied);
        backdropLayer_.setDevicePixelRatio(wanted.dpr);
        backdropLayer_.fill(Qt::transparent);
        QPainter layer(&backdropLayer_);
        paintBackdrop(layer, wanted.stops, wanted.shadow, wanted.backdrop, wanted.card, wanted.radius);
        backdropPainted_ = wanted;
    }
    p.drawImage(QPointF(0, 0), backdropLayer_);
}

// The picture and its marks at zoom, with the crop or the selection over them, cut to the part shown
// (and to its rounded corners when clipRadius is above 0).
void CanvasPainter::drawPictureAndMarks(QPainter& p, const MarkupDocument& doc, const std::optional<QRectF>& cropDraft,
                                        const CanvasMapping& m, const QRect& dirtyRect, double clipRadius)
{
    const QRectF& shown = m.shown();
    const double zoom = m.zoom();
    p.save();
    // Painter transforms apply to a point in reverse order: the shown corner is subtracted, the
    // result is scaled, then the origin is added. That is the same sum as in toCanvas, so the
    // marks land where the mapping says.
    p.translate(m.origin());
    p.scale(zoom, zoom);
    p.translate(-shown.topLeft());
    // Intersecting keeps the clip that the painter already has; the default operation would
    // replace it.
    p.setClipRect(shown, Qt::IntersectClip);
    if (clipRadius > 0) {
        const double r = std::max(0.0, std::min({clipRadius, shown.width() / 2, shown.height() / 2}));
        p.setClipPath(roundedPath(shown, r), Qt::IntersectClip);
    }
    // While a mark is dragged only the area around it is repainted; marks outside it are not drawn.
    const QRectF dirty = QRectF(dirtyRect);
    // The dirty area comes in canvas points and the marks are in picture pixels, so 100 points at
    // zoom 0.5 become 200 pixels.
    const QRectF visible(m.toPicture(dirty.topLeft()), dirty.size() / zoom);
    drawPicture(
        p, doc, editor_.frame().image, [this](const Mark& mark) { return blurPatch(mark); }, visible);
    const double s = 1 / zoom;
    // The crop tool takes precedence, so no selection is drawn while it is active, even if a mark
    // is still selected.
    if (editor_.choices().tool() == MarkTool::crop) {
        drawCropOverlay(p, cropDraft.value_or(doc.keptArea()), QRectF(QPointF(0, 0), doc.size), s);
    } else if (const std::optional<Mark> selected = doc.findMark(editor_.choices().selection())) {
        drawSelection(p, *selected, doc.unit, s);
    }
    p.restore();
}

void CanvasPainter::prunePatches(const MarkupDocument& drawn) const
{
    // A patch can take megabytes: keep only those of the blurs still drawn.
    QSet<QUuid> blurs;
    for (const Mark& mark : drawn.marks)
        if (mark.as<BlurShape>())
            blurs.insert(mark.id());
    // Erasing returns the next valid iterator; stepping on from an erased one would be undefined.
    for (auto it = patches_.begin(); it != patches_.end();)
        it = blurs.contains(it.key()) ? std::next(it) : patches_.erase(it);
}

std::optional<QImage> CanvasPainter::renderThumbnail(int maxSide) const
{
    const MarkupDocument& doc = editor_.document();
    const QRectF area = doc.keptArea();
    const double longest = std::max(area.width(), area.height());
    // Shrinks but never enlarges: an area of 3000 by 1500 with maxSide 600 gives 0.2 and an image
    // of 600 by 300, while 200 by 100 keeps its size. The branch for a longest side of 1 or less
    // avoids dividing by zero for an empty area, which is turned away below.
    const double factor = longest <= 1 ? std::min(1.0, double(maxSide)) : std::min(1.0, maxSide / longest);
    const int w = std::max(1, int(std::lround(factor * area.width())));
    const int h = std::max(1, int(std::lround(factor * area.height())));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is changed further and returned.
        QPainter p(&image);
        if (!p.isActive())
            return std::nullopt;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled by the rounded image size, not by factor, so that the area fills the image to its
        // edges. For 1000 by 333 with maxSide 300 the height of 99.9 becomes 100, and the vertical
        // scale is 100 / 333.
        p.scale(w / area.width(), h / area.height());
        p.translate(-area.topLeft());
        p.setClipRect(area);
        drawPicture(p, doc, editor_.frame().image, [this](const Mark& mark) { return blurPatch(mark); });
    }
    image.setDevicePixelRatio(2);
    return image;
}

} // namespace markup
