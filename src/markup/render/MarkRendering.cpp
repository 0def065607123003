/*
 * Paints a marked-up picture with QPainter and builds finished copies of it. drawPicture lays down
 * the picture, then the blur rectangles, then the other marks through drawMark; flattenMarkup runs
 * it on a new image with freshly computed patches and crops the result. composeOnBackdrop takes
 * such a flat image, has paintBackdrop fill the gradient and the card with its shadow, and draws
 * the image over that card. Changes to a caller's painter are wrapped in save and restore, so its
 * state comes back unchanged.
 */
#include "markup/render/MarkRendering.h"

#include "markup/MarkupGeometry.h"
#include "markup/render/BlurPatch.h"
#include "markup/render/MarkStyle.h"
#include "markup/render/ShadowBlur.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace markup {

namespace {

QColor stopColor(quint32 rgb)
{
    // Only the low 24 bits count: 0x12FF8000 and 0x00FF8000 both give opaque FF8000.
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// A patch as the picture's own colours when the picture carries a colour space other than sRGB.
QImage inPictureSpace(QImage patch, const QImage& picture)
{
    const QColorSpace space = picture.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // setColorSpace only labels the pixels as sRGB; convertToColorSpace needs that label as
        // its source before it can change the values.
        patch.setColorSpace(QColorSpace::SRgb);
        patch.convertToColorSpace(space);
    }
    return patch;
}

void drawShadowedCard(QPainter& p, const QColor& middle, const QRectF& card, double radius)
{
    // An 800 x 600 card gives b = 21, a deviation of 10.5 and a shrink of 3, so the mask is 267 x
    // 200 and is blurred with a deviation of 3.5.
    const double b = 0.035 * std::min(card.width(), card.height());
    const double luminance = 0.2126 * middle.redF() + 0.7152 * middle.greenF() + 0.0722 * middle.blueF();
    const double opacity = luminance < 0.35 ? 0.55 : 0.3;
    // A blur of deviation b / 2 needs no full-size mask: it is made a few times smaller and
    // stretched back smoothly, which a blur that wide cannot tell apart.
    const double deviation = b / 2;
    // Below a deviation of 6 the mask keeps its full size; the limit of 16 is reached at 48. In
    // between, the blur stays at least 3 mask pixels wide, which leaves it smooth after
    // stretching.
    const double shrink = std::clamp(std::floor(deviation / 3), 1.0, 16.0);
    const QSize maskSize(std::max(1, int(std::ceil(card.width() / shrink))),
                         std::max(1, int(std::ceil(card.height() / shrink))));
    QImage mask(maskSize, QImage::Format_Alpha8);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(1 / shrink, 1 / shrink);
        m.fillPath(roundedPath(QRectF(QPointF(0, 0), card.size()), radius), Qt::black);
    }
    const Shadow shadow = blurredShadow(mask, deviation / shrink, opacity);
    if (!shadow.image.isNull()) {
        // The margin counts mask pixels, so it is multiplied back by shrink: in the 800 x 600 case
        // 11 becomes 33 pixels on each side, and the whole shadow sits 9.45 pixels lower than the
        // card.
        const QRectF target(card.x() - shadow.margin * shrink, card.y() + 0.45 * b - shadow.margin * shrink,
                            shadow.image.width() * shrink, shadow.image.height() * shrink);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, shadow.image);
        p.restore();
    }
    // Filled last, so that the card hides the part of the shadow lying under it.
    p.fillPath(roundedPath(card, radius), middle);
}

} // namespace

QRectF inkBounds(const Mark& mark, double unit)
{
    // At unit 2 this is (13 + 6.5) * 2 + 1 = 40 pixels on every side.
    const double room = (style::arrowHead + style::underStrokeWidth) * unit + 1;
    return geometry::standardized(mark.bounds(unit)).adjusted(-room, -room, room, room);
}

void drawMark(QPainter& p, const Mark& mark, double unit)
{
    const MarkInk ink{markFill(mark.color()), markTextColor(mark.color())};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    std::visit(
        [&](const auto& shape) {
            // The branch is dropped at compile time for BlurShape, so that type needs no draw
            // method and a blur mark passed here paints nothing.
            if constexpr (!std::is_same_v<std::decay_t<decltype(shape)>, BlurShape>)
                shape.draw(p, ink, unit);
        },
        mark.shape());
    p.restore();
}

void drawPicture(QPainter& p, const MarkupDocument& document, const QImage& picture, const PatchSource& patches,
                 const std::optional<QRectF>& visible)
{
    if (!p.isActive())
        return;
    p.drawImage(QRectF(QPointF(0, 0), document.size), picture);
    const auto seen = [&](const QRectF& r) { return !visible || visible->intersects(r); };
    for (const Mark& mark : document.marks) {
        const auto* blur = mark.as<BlurShape>();
        if (!blur)
            continue;
        const QRectF area = geometry::standardized(blur->rect);
        if (!seen(area.adjusted(-1, -1, 1, 1)))
            continue;
        // A mark set to cover never asks for a patch, and an empty `patches` is tested first
        // because calling an empty std::function throws.
        const std::optional<QImage> patch = blur->cover || !patches ? std::nullopt : patches(mark);
        if (!patch) {
            p.fillRect(area, coverColor);
            continue;
        }
        // Without the save, the Source composition mode would carry over to the marks drawn next.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A pixelation replaces what lies under it, also where the picture is partly transparent
        // (rounded window corners, shadows): blended over them, the text below would show through.
        // A line cover is transparent between its lines on purpose and is blended.
        if (blur->lines.isEmpty())
            p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area, inPictureSpace(*patch, picture));
        p.restore();
    }
    // A second pass over the list puts these marks above every blur, even one that comes later in
    // the document.
    for (const Mark& mark : document.marks)
        if (!mark.as<BlurShape>() && seen(inkBounds(mark, document.unit)))
            drawMark(p, mark, document.unit);
}

std::optional<QImage> flattenMarkup(const MarkupDocument& document, const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    QImage flat(picture.size(), QImage::Format_ARGB32_Premultiplied);
    if (flat.isNull())
        return std::nullopt;
    // A new QImage holds undefined pixels, and the picture may leave some of them partly uncovered
    // where it is transparent.
    flat.fill(Qt::transparent);
    {
        // The painter lives in this block only, so it has finished with the image before the image
        // is copied or returned.
        QPainter p(&flat);
        if (!p.isActive())
            return std::nullopt;
        drawPicture(p, document, picture,
                    [&](const Mark& mark) { return blurPatchImage(mark, picture, document.unit); });
    }
    // QPainter blended the values without converting them, so the result is labelled with the
    // picture's own space; this changes no pixel.
    flat.setColorSpace(picture.colorSpace().isValid() ? picture.colorSpace() : QColorSpace(QColorSpace::SRgb));
    if (!document.crop)
        return flat;
    // A 20 x 20 crop at (90, 10) of a 100 x 80 picture keeps 10 x 20 pixels; one wholly outside
    // gives no image.
    const auto kept = geometry::intersection(geometry::integral(*document.crop), QRectF(flat.rect()));
    if (!kept || geometry::isEmpty(*kept))
        return std::nullopt;
    QImage cropped = flat.copy(kept->toRect());
    if (cropped.isNull())
        return std::nullopt;
    return cropped;
}

void paintBackdrop(QPainter& p, const ColorStops& stops, bool shadow, const QRectF& backdrop, const QRectF& card,
                   double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has set, and cuts the shadow off at the backdrop's
    // edge.
    p.setClipRect(backdrop, Qt::IntersectClip);
    QLinearGradient gradient(backdrop.left() + 0.1 * backdrop.width(), backdrop.top(),
                             backdrop.right() - 0.1 * backdrop.width(), backdrop.bottom());
    gradient.setSpread(QGradient::PadSpread);
    const double locations[] = {0, 0.6, 1};
    // Two stops would sit at 0 and 0.6, the second then holding to the end through the pad spread;
    // from the third on, all share position 1.
    for (size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(locations[std::min(i, size_t(2))], stopColor(stops[i]));
    p.fillRect(backdrop, gradient);
    if (shadow && stops.size() >= 2) {
        const double r = std::max(0.0, std::min({radius, card.width() / 2, card.height() / 2}));
        drawShadowedCard(p, stopColor(stops[1]), card, r);
    }
    p.restore();
}

std::optional<QImage> composeOnBackdrop(const QImage& flat, const Backdrop& backdrop,
                                        std::optional<double> edgeLuminance, std::optional<double> windowCornerRadius,
                                        double scale)
{
    if (flat.isNull())
        return std::nullopt;
    // Window corners are taken as pixels already, while the backdrop's own are scaled: 12 at a
    // scale of 2 gives 24.
    const double r = windowCornerRadius ? *windowCornerRadius : backdrop.corners * scale;
    const BackdropLayout layout = backdrop.layout(QSizeF(flat.size()));
    const QSize canvas(int(std::ceil(layout.canvas.width())), int(std::ceil(layout.canvas.height())));
    QImage composed(canvas, QImage::Format_ARGB32_Premultiplied);
    if (composed.isNull())
        return std::nullopt;
    composed.fill(Qt::transparent);
    composed.setColorSpace(flat.colorSpace().isValid() ? flat.colorSpace() : QColorSpace(QColorSpace::SRgb));
    QPainter p(&composed);
    if (!p.isActive())
        return std::nullopt;
    const QRectF picture = layout.picture;
    paintBackdrop(p, colorStops(backdrop.look, backdrop.custom, edgeLuminance), backdrop.shadow,
                  QRectF(QPointF(0, 0), layout.canvas), picture, r);
    p.save();
    if (!windowCornerRadius && r > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        const double clipRadius = std::max(0.0, std::min({r, picture.width() / 2, picture.height() / 2}));
        p.setClipPath(roundedPath(picture, clipRadius));
    }
    p.drawImage(picture.topLeft(), flat);
    p.restore();
    if (const auto shade = backdrop.outlineShade(edgeLuminance)) {
        const double width = std::max(scale, 1.0);
        // A pen is centred on its path, so moving the path in by half the width keeps the line
        // inside the picture. The radius shrinks by the same half to stay parallel to the clipped
        // corner.
        const QRectF line = picture.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const double lineRadius = std::max(0.0, std::min({line.width() / 2, r - width / 2, line.height() / 2}));
        const QColor colour = *shade == OutlineShade::light ? QColor::fromRgbF(1, 1, 1, 0.28f)
                                                            : QColor::fromRgbF(0, 0, 0, 0.18f);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(line, lineRadius));
    }
    // Ended by hand because `composed` is returned while the painter is still in scope.
    p.end();
    return composed;
}

} // namespace markup
