#include "area/AreaScene.h"

#include <QPainter>
#include <QPainterPath>

namespace area {

AreaScene::AreaScene(const QImage& frozen, QSize size, QWidget* parent)
    : QWidget(parent)
    , picture_(QPixmap::fromImage(frozen))
{
    resize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    showIdle(std::nullopt);
}

void AreaScene::showIdle(std::optional<QPointF> pointer)
{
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
    update();
}

void AreaScene::showSelection(const QRectF& selection, QPointF dragged)
{
    shadeAlpha_ = 0.6;
    selection_ = selection;
    grips_ = gripsFor(selection, dragged);
    across_.reset();
    down_.reset();
    update();
}

void AreaScene::paintScene(QPainter& painter) const
{
    const QRectF bounds = rect();
    painter.drawPixmap(bounds, picture_, picture_.rect());

    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(bounds);
    if (selection_)
        shade.addRect(*selection_);
    painter.fillPath(shade, QColor::fromRgbF(0, 0, 0, float(shadeAlpha_)));

    // A faint dark edge keeps the crosshair visible over white.
    for (const auto& line : {across_, down_}) {
        if (!line)
            continue;
        painter.fillRect(line->adjusted(-0.5, -0.5, 0.5, 0.5), QColor::fromRgbF(0, 0, 0, 0.35f * 0.5f));
        painter.fillRect(*line, QColor::fromRgbF(1, 1, 1, 0.45f));
    }

    if (!selection_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(*selection_);
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const Grip& grip : grips_)
        painter.drawPolyline(grip.data(), int(grip.size()));
    painter.restore();
}

void AreaScene::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintScene(painter);
}

} // namespace area
