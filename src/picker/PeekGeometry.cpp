/*
 * Computes the peek's layout and its blurred background with functions that keep no state. The
 * rectangle from fittedRect() is what captionPlate() expects as `fitted`, so the caption follows
 * the open picture and not its moving frames.
 */
#include "picker/PeekGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace picker::peek {

QRectF fittedRect(const QRectF& visible, const QSizeF& natural)
{
    const QRectF area = visible.adjusted(visible.width() * 0.07, visible.height() * 0.07, -visible.width() * 0.07,
                                         -visible.height() * 0.07);
    // Written as a negated test so that NaN sizes also take this way out.
    if (!(natural.width() > 0 && natural.height() > 0))
        return area;
    // In a visible area of 1000 x 800 the usable part is 860 x 688, so a 1720 x 688 picture gets
    // 0.5 and becomes 860 x 344.
    const qreal s = std::min({1.0, area.width() / natural.width(), area.height() / natural.height()});
    const QSizeF size(natural.width() * s, natural.height() * s);
    return {area.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

QRectF captionPlate(const QSizeF& text, const QRectF& visible, const QRectF& fitted)
{
    // The 24 and 8 are the 12 and 4 points of padding PeekStage takes off each side before drawing
    // the text.
    const qreal width = std::min(std::ceil(text.width()) + 24, visible.width() - 48);
    const qreal height = std::ceil(text.height()) + 8;
    // Halves away from zero, as std::round does.
    const qreal x = std::round(fitted.center().x() - width / 2);
    // With the visible bottom at 800, a height of 23 and a picture ending at 790, min(771, 810)
    // places the plate over the picture's lower edge.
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

namespace {

// One pass of a box blur of radius 1 along rows (or columns), on premultiplied pixels.
void boxPass(QImage& image, bool alongRows)
{
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> QRgb& {
            return reinterpret_cast<QRgb*>(image.scanLine(alongRows ? l : i))[alongRows ? i : l];
        };
        // Pixels are written in place, so the line is copied first; otherwise each result would
        // feed into the next.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        for (int i = 0; i < length; ++i) {
            // Beyond the ends the edge pixel is repeated: 0, 90, 90 becomes 30, 60, 90.
            const QRgb a = line[size_t(std::max(i - 1, 0))], b = line[size_t(i)],
                       c = line[size_t(std::min(i + 1, length - 1))];
            at(i) = qRgba((qRed(a) + qRed(b) + qRed(c)) / 3, (qGreen(a) + qGreen(b) + qGreen(c)) / 3,
                          (qBlue(a) + qBlue(b) + qBlue(c)) / 3, (qAlpha(a) + qAlpha(b) + qAlpha(c)) / 3);
        }
    }
}

} // namespace

QImage blurredStill(const QImage& still)
{
    if (still.isNull())
        return {};
    // Premultiplied pixels keep transparent ones from tinting the average, and the 1 x 1 minimum
    // keeps a very thin still from shrinking to nothing.
    QImage small = still.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled((still.size() / 16).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    // The shrinking averages; two passes each way soften the cells' edges.
    for (int pass = 0; pass < 2; ++pass) {
        boxPass(small, true);
        boxPass(small, false);
    }
    return small;
}

} // namespace picker::peek
