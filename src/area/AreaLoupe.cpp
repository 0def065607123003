/*
 * Magnifies the pixels around a target and frames them with a grid, a rounded border and a drop
 * shadow. aim() stores the target and the selection to keep bright, and schedules a repaint; the
 * painting then works from that state alone. The shadow is a sibling widget, because it reaches
 * past the loupe's own bounds, and the move, show and hide events keep it with the loupe. The
 * costly parts, the blurred shadow and the corner mask, are made once and shared by all loupes.
 */
#include "area/AreaLoupe.h"

#include "area/AreaGeometry.h"
#include "look/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace area {

namespace {

// Must agree with loupeSide in AreaGeometry.h, which the canvas uses to place the loupe and its
// label.
constexpr double side = AreaLoupe::cells * AreaLoupe::cell;

// Pixels of the image to points of the loupe.
QRectF cellsOf(const QRect& pixels, const QRect& span)
{
    // With a span starting at x = 90, pixel 95 lies five cells from the loupe's left edge.
    const int c = AreaLoupe::cell;
    return QRectF((pixels.x() - span.x()) * c, (pixels.y() - span.y()) * c, pixels.width() * c, pixels.height() * c);
}

// Also the padding around the shadow's shape. Three passes with a third of it as radius, 5, spread
// the shape by at most 15 pixels, so the blur fits the picture.
constexpr int shadowBlur = 15;
constexpr int shadowDrop = 6;

// Three box blurs, close to a Gaussian, over an alpha mask.
void blur(QImage& mask, int radius)
{
    const int w = mask.width();
    const int h = mask.height();
    std::vector<int> line;
    const auto pass = [&](bool rows) {
        const int count = rows ? h : w;
        const int length = rows ? w : h;
        line.assign(size_t(length), 0);
        for (int i = 0; i < count; ++i) {
            const auto at = [&](int k) -> uchar& { return rows ? mask.scanLine(i)[k] : mask.scanLine(k)[i]; };
            // The pass writes in place, so it reads from this copy; otherwise blurred values would
            // enter the sum.
            for (int k = 0; k < length; ++k)
                line[size_t(k)] = at(k);
            // A running sum over 2 * radius + 1 values, with those beyond the ends counted as 0.
            // With radius 5, the sum for k = 0 covers -5 to 5; the step to k = 1 drops nothing, as
            // -5 is outside, and adds value 6.
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += k >= 0 && k < length ? line[size_t(k)] : 0;
            for (int k = 0; k < length; ++k) {
                at(k) = uchar(sum / (2 * radius + 1));
                const int out = k - radius;
                const int in = k + radius + 1;
                sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// The loupe's drop shadow, black at 0.45 blurred by 15 points and dropped 6: the same for every
// loupe, so it is made once and only moved with the loupe, where a blur at every repaint would
// cost more than the rest of a pointer move.
const QImage& shadowPicture()
{
    static const QImage picture = [] {
        const int pad = shadowBlur;
        QImage mask(int(side) + 2 * pad, int(side) + 2 * pad, QImage::Format_Grayscale8);
        mask.fill(0);
        {
            // The inner block ends the painter before blur() works on the mask's bytes directly.
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(pad, pad, side, side).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.fillPath(shape, QColor(115, 115, 115)); // 0.45 of full
        }
        blur(mask, shadowBlur / 3);
        QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                shadow.setPixel(x, y, qRgba(0, 0, 0, mask.scanLine(y)[x]));
        return shadow;
    }();
    return picture;
}

// The shadow's picture in pieces of few rows, each drawn without a clip: see paintInBands.
class LoupeShadow final : public QWidget {
public:
    explicit LoupeShadow(QWidget* parent) : QWidget(parent)
    {
        const QImage& shadow = shadowPicture();
        resize(shadow.size());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The last piece may be lower: 156 rows make nine pieces of 16 and one of 12.
        for (int top = 0; top < shadow.height(); top += 16)
            pieces_.emplace_back(top, shadow.copy(0, top, shadow.width(), std::min(16, shadow.height() - top)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (const auto& [top, piece] : pieces_)
            painter.drawImage(0, top, piece);
    }

private:
    std::vector<std::pair<int, QImage>> pieces_;
};

} // namespace

AreaLoupe::AreaLoupe(const QImage& frozen, QWidget* parent) : QWidget(parent), screen_(frozen)
{
    setGeometry(0, 0, int(side), int(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        // Made in the loupe's parent, since a child would be cut off at the loupe's edges. A loupe
        // without a parent has no shadow.
        shadow_ = new LoupeShadow(parent);
        shadow_->hide();
        shadow_->stackUnder(this);
    }
}

bool AreaLoupe::aim(QPoint target, std::optional<QRect> kept)
{
    // An empty span_ means nothing was aimed yet, so the first call goes through even if its
    // target equals the initial one.
    if (target == target_ && kept == kept_ && !span_.isEmpty())
        return false;
    target_ = target;
    kept_ = kept;
    // Puts the target in the middle: with 21 cells, target x = 100 gives pixels 90 to 110. The
    // span may reach past the image; paintCells() deals with that.
    span_ = QRect(target.x() - cells / 2, target.y() - cells / 2, cells, cells);
    update();
    return true;
}

void AreaLoupe::paintMagnified(QPainter& painter) const
{
    painter.save();
    // Intersecting keeps a clip that the caller has already set.
    painter.setClipPath(border(), Qt::IntersectClip);
    paintCells(painter);
    painter.restore();
    paintBorder(painter);
}

// One path for the clip, the mask and the stroke, so the cells end exactly at the border. The
// inset of half a point keeps the stroke inside the loupe.
const QPainterPath& AreaLoupe::border()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        p.addRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        return p;
    }();
    return path;
}

void AreaLoupe::paintBorder(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(border(), QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 1));
    painter.restore();
}

void AreaLoupe::paintCells(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // No smoothing, so each pixel shows as a square with hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF bounds(0, 0, side, side);
    painter.fillRect(bounds, Qt::black);
    // Near the image's edge only part of the span exists. That part is drawn in its own cells and
    // the rest stays black.
    const QRect visible = span_ & screen_.rect();
    if (!visible.isEmpty())
        painter.drawImage(cellsOf(visible, span_), screen_, visible);

    // Twenty lines each way between the cells, none on the outer edge.
    // One fill each way; where they cross both count, as twenty bars each way would.
    const QColor grid = QColor::fromRgbF(152 / 255.0f, 152 / 255.0f, 157 / 255.0f, 0.24f);
    QPainterPath across;
    QPainterPath down;
    for (int k = 1; k < cells; ++k) {
        down.addRect(QRectF(cell * k, 0, 0.5, side));
        across.addRect(QRectF(0, cell * k - 0.5, side, 0.5));
    }
    painter.fillPath(down, grid);
    painter.fillPath(across, grid);

    if (kept_) {
        const QRectF k = cellsOf(*kept_, span_);
        QPainterPath outside;
        // With this rule the two rectangles cancel out where they overlap, so only the cells
        // outside the selection are darkened.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(bounds);
        outside.addRect(k);
        painter.fillPath(outside, QColor::fromRgbF(0, 0, 0, 0.6f));
        painter.strokePath(
            [&] {
                QPainterPath p;
                p.addRect(k);
                return p;
            }(),
            QPen(Qt::white, 1));
    }

    const QRectF t = cellsOf(QRect(target_, QSize(1, 1)), span_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.55f), 1));
    // The two outlines meet without overlapping: the accent one covers 0 to 1.5 points outside the
    // cell, the dark one 1.5 to 2.5. The target pixel itself stays uncovered.
    painter.drawRect(t.adjusted(-2, -2, 2, 2));
    painter.setPen(QPen(look::Palette::accentText().resolve(look::ColorScheme::dark), 1.5));
    painter.drawRect(t.adjusted(-0.75, -0.75, 0.75, 0.75));
    painter.restore();
}

void AreaLoupe::paintEvent(QPaintEvent*)
{
    // A few rows at a time, each on an image of its own and so without a clip (see paintInBands);
    // the rounded border cuts the cells by a mask, cheaper than clipping to it.
    constexpr int rows = 14;
    static const QImage mask = [] {
        QImage m{int(side), int(side), QImage::Format_ARGB32_Premultiplied};
        m.fill(Qt::transparent);
        QPainter p(&m);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(border(), Qt::black);
        return m;
    }();
    QPainter painter(this);
    // Kept between repaints and not cleared: paintCells() first fills it with opaque black, which
    // replaces the last band's content. A side of 126 makes exactly nine bands.
    if (band_.isNull())
        band_ = QImage(int(side), rows, QImage::Format_ARGB32_Premultiplied);
    for (int top = 0; top < int(side); top += rows) {
        {
            QPainter p(&band_);
            // Shifts the band so that the drawing code can keep using the loupe's own coordinates.
            p.translate(0, -top);
            paintCells(p);
            // Keeps the cells only where the mask is opaque, which leaves the corners transparent.
            // The normal mode has to be back before the border is stroked, or the stroke would cut
            // the cells instead of being drawn over them.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QPointF(0, top), mask, QRectF(0, top, side, rows));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintBorder(p);
        }
        painter.drawImage(0, top, band_);
    }
}

void AreaLoupe::moveEvent(QMoveEvent*)
{
    // The picture starts 15 points left of and above its shape, and the drop moves it down 6: a
    // loupe at (100, 100) has its shadow at (85, 91).
    if (shadow_)
        shadow_->move(pos() + QPoint(-shadowBlur, -shadowBlur + shadowDrop));
}

void AreaLoupe::showEvent(QShowEvent*)
{
    if (shadow_) {
        // Placed here as well, so the position is right even if no move came before the show.
        shadow_->move(pos() + QPoint(-shadowBlur, -shadowBlur + shadowDrop));
        shadow_->show();
        shadow_->stackUnder(this);
    }
}

void AreaLoupe::hideEvent(QHideEvent*)
{
    if (shadow_)
        shadow_->hide();
}

} // namespace area
