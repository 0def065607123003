#include "area/AreaScene.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <vector>

namespace area {

namespace {

// How far from a selection's edges its outline and grips draw: the grips' 3.5-point stroke straddles
// the edge, its mitred corners reach 2.5 points out, and antialiasing one more pixel.
constexpr double edgeReach = 3.5;

QRect covering(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by).toAlignedRect();
}

// The whole points strictly inside `r` shrunk by `by`; empty when nothing is left.
QRect inside(const QRectF& r, double by)
{
    const QRectF in = r.adjusted(by, by, -by, -by);
    if (in.width() <= 0 || in.height() <= 0)
        return {};
    return QRect(QPoint(int(std::ceil(in.left())), int(std::ceil(in.top()))),
                 QPoint(int(std::floor(in.right())) - 1, int(std::floor(in.bottom())) - 1));
}

// A crosshair line with its dark edge.
QRegion lineArea(const std::optional<QRectF>& line)
{
    return line ? QRegion(covering(*line, 1.5)) : QRegion();
}

} // namespace

AreaScene::AreaScene(const QImage& frozen, QSize size, QWidget* parent)
    : QWidget(parent), picture_(QPixmap::fromImage(frozen))
{
    resize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    showIdle(std::nullopt);
}

void AreaScene::showIdle(std::optional<QPointF> pointer)
{
    const bool wasIdle = !selection_;
    QRegion area = lineArea(across_) + lineArea(down_);
    shadeAlpha_ = 0.2;
    selection_.reset();
    grips_.clear();
    if (pointer) {
        across_ = QRectF(0, roundAway(pointer->y()), width(), 1);
        down_ = QRectF(roundAway(pointer->x()), 0, 1, height());
    } else {
        across_.reset();
        down_.reset();
    }
    changed(wasIdle ? area + lineArea(across_) + lineArea(down_) : QRegion(rect()));
}

void AreaScene::showSelection(const QRectF& selection, QPointF dragged)
{
    const std::optional<QRectF> before = selection_;
    shadeAlpha_ = 0.6;
    selection_ = selection;
    grips_ = gripsFor(selection, dragged);
    across_.reset();
    down_.reset();
    if (!before) {
        changed(rect());
        return;
    }
    // Away from both edges a point is shaded, or clear, before and after alike.
    QRegion area = QRegion(covering(*before, edgeReach)) + QRegion(covering(selection, edgeReach));
    area -= QRegion(inside(*before, edgeReach) & inside(selection, edgeReach));
    changed(area);
}

void AreaScene::changed(QRegion area)
{
    lastChange_ = area & rect();
    update(lastChange_);
}

void AreaScene::paintScene(QPainter& painter, const std::optional<QRegion>& area) const
{
    const QRectF bounds = rect();
    const QRegion region = area ? *area & rect() : QRegion(rect());
    // Only the picture's pixels under the region: a whole 4K picture a pointer move is too slow.
    const double sx = picture_.width() / std::max(1.0, bounds.width());
    const double sy = picture_.height() / std::max(1.0, bounds.height());
    painter.save();
    if (area)
        painter.setClipRegion(region, Qt::IntersectClip);
    for (const QRect& r : region)
        painter.drawPixmap(QRectF(r), picture_, QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy));

    const QColor shade = QColor::fromRgbF(0, 0, 0, float(shadeAlpha_));
    if (selection_) {
        // Around the selection in four bands, which meet without overlapping.
        const QRectF& s = *selection_;
        painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), s.top() - bounds.top()), shade);
        painter.fillRect(QRectF(bounds.left(), s.bottom(), bounds.width(), bounds.bottom() - s.bottom()), shade);
        painter.fillRect(QRectF(bounds.left(), s.top(), s.left() - bounds.left(), s.height()), shade);
        painter.fillRect(QRectF(s.right(), s.top(), bounds.right() - s.right(), s.height()), shade);
    } else {
        painter.fillRect(bounds, shade);
    }

    // A faint dark edge keeps the crosshair visible over white.
    for (const auto& line : {across_, down_}) {
        if (!line)
            continue;
        painter.fillRect(line->adjusted(-0.5, -0.5, 0.5, 0.5), QColor::fromRgbF(0, 0, 0, 0.35f * 0.5f));
        painter.fillRect(*line, QColor::fromRgbF(1, 1, 1, 0.45f));
    }

    if (!selection_) {
        painter.restore();
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is what a 1.5-point stroke with mitred corners covers: the ring between the
    // selection grown and shrunk by half of it, filled as four rectangles that meet without
    // overlapping, each cut to the part the region being painted can show. A stroke, or the ring as
    // one path, is rasterised whole for each band painted, whatever the clip keeps of it.
    const QRectF& s = *selection_;
    const QRectF outer = s.adjusted(-0.75, -0.75, 0.75, 0.75);
    std::vector<QRectF> sides{outer};
    if (s.width() > 1.5 && s.height() > 1.5) {
        const double sideHeight = s.height() - 1.5;
        sides = {QRectF(outer.left(), outer.top(), outer.width(), 1.5),
                 QRectF(outer.left(), s.bottom() - 0.75, outer.width(), 1.5),
                 QRectF(outer.left(), s.top() + 0.75, 1.5, sideHeight),
                 QRectF(s.right() - 0.75, s.top() + 0.75, 1.5, sideHeight)};
    }
    // Cut at whole pixels, so that every pixel left keeps its coverage.
    const QRectF shown = area ? QRectF(region.boundingRect()) : QRectF(outer);
    for (const QRectF& side : sides) {
        const QRectF piece = side.intersected(shown);
        if (!piece.isEmpty())
            painter.fillRect(piece, Qt::white);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const Grip& grip : grips_) {
        // The corner and the two arms' ends bound it.
        const QRectF bounds = QRectF(grip[0], grip[2]).normalized().united(QRectF(grip[1], grip[1]));
        if (!area || region.intersects(covering(bounds, edgeReach)))
            painter.drawPolyline(grip.data(), int(grip.size()));
    }
    painter.restore();
    painter.restore();
}

void AreaScene::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintInBands(event->region(), [&](const QRegion& band) { paintScene(painter, band); });
}

} // namespace area
