#include "area/AreaLoupe.h"

#include "shell/look/Palette.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace area {

namespace {

constexpr double side = AreaLoupe::cells * AreaLoupe::cell;

// Pixels of the image to points of the loupe.
QRectF cellsOf(const QRect& pixels, const QRect& span)
{
    const int c = AreaLoupe::cell;
    return QRectF((pixels.x() - span.x()) * c, (pixels.y() - span.y()) * c, pixels.width() * c,
                  pixels.height() * c);
}

} // namespace

AreaLoupe::AreaLoupe(const QImage& frozen, QWidget* parent)
    : QWidget(parent)
    , screen_(frozen)
{
    setGeometry(0, 0, int(side), int(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.45f));
    shadow->setBlurRadius(15);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
}

bool AreaLoupe::aim(QPoint target, std::optional<QRect> kept)
{
    if (target == target_ && kept == kept_ && !span_.isEmpty())
        return false;
    target_ = target;
    kept_ = kept;
    span_ = QRect(target.x() - cells / 2, target.y() - cells / 2, cells, cells);
    update();
    return true;
}

void AreaLoupe::paintMagnified(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF bounds(0, 0, side, side);
    QPainterPath border;
    border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    painter.save();
    painter.setClipPath(border);
    painter.fillRect(bounds, Qt::black);
    const QRect visible = span_ & screen_.rect();
    if (!visible.isEmpty())
        painter.drawImage(cellsOf(visible, span_), screen_, visible);

    // Twenty lines each way between the cells, none on the outer edge.
    const QColor grid = QColor::fromRgbF(152 / 255.0f, 152 / 255.0f, 157 / 255.0f, 0.24f);
    for (int k = 1; k < cells; ++k) {
        painter.fillRect(QRectF(cell * k, 0, 0.5, side), grid);
        painter.fillRect(QRectF(0, cell * k - 0.5, side, 0.5), grid);
    }

    if (kept_) {
        const QRectF k = cellsOf(*kept_, span_);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(bounds);
        outside.addRect(k);
        painter.fillPath(outside, QColor::fromRgbF(0, 0, 0, 0.6f));
        painter.strokePath([&] { QPainterPath p; p.addRect(k); return p; }(), QPen(Qt::white, 1));
    }

    const QRectF t = cellsOf(QRect(target_, QSize(1, 1)), span_);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.55f), 1));
    painter.drawRect(t.adjusted(-2, -2, 2, 2));
    painter.setPen(QPen(shell::look::Palette::accentText().resolve(shell::look::ColorScheme::dark), 1.5));
    painter.drawRect(t.adjusted(-0.75, -0.75, 0.75, 0.75));
    painter.restore();

    painter.strokePath(border, QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 1));
    painter.restore();
}

void AreaLoupe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMagnified(painter);
}

} // namespace area
