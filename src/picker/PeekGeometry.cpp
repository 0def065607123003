#include "picker/PeekGeometry.h"

#include <algorithm>
#include <cmath>

namespace picker::peek {

QRectF fittedRect(const QRectF& visible, const QSizeF& natural)
{
    const QRectF area = visible.adjusted(visible.width() * 0.07, visible.height() * 0.07, -visible.width() * 0.07,
                                         -visible.height() * 0.07);
    if (!(natural.width() > 0 && natural.height() > 0))
        return area;
    const qreal s = std::min({1.0, area.width() / natural.width(), area.height() / natural.height()});
    const QSizeF size(natural.width() * s, natural.height() * s);
    return {area.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

QRectF captionPlate(const QSizeF& text, const QRectF& visible, const QRectF& fitted)
{
    const qreal width = std::min(std::ceil(text.width()) + 24, visible.width() - 48);
    const qreal height = std::ceil(text.height()) + 8;
    // Halves away from zero, as std::round does.
    const qreal x = std::round(fitted.center().x() - width / 2);
    const qreal y = std::round(std::min(visible.bottom() - 6 - height, fitted.bottom() + 20));
    return {x, y, width, height};
}

std::array<Bracket, 4> cornerMarks(const QRectF& picture)
{
    const QRectF g = picture.adjusted(-9, -9, 9, 9);
    constexpr qreal arm = 14;
    return {{
        {QPointF(g.left() + arm, g.top()), g.topLeft(), QPointF(g.left(), g.top() + arm)},
        {QPointF(g.right() - arm, g.top()), g.topRight(), QPointF(g.right(), g.top() + arm)},
        {QPointF(g.left() + arm, g.bottom()), g.bottomLeft(), QPointF(g.left(), g.bottom() - arm)},
        {QPointF(g.right() - arm, g.bottom()), g.bottomRight(), QPointF(g.right(), g.bottom() - arm)},
    }};
}

} // namespace picker::peek
