#include "markup/TextLines.h"

#include "markup/SplitMix64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace markup {

namespace {

// How far a line's cover reaches beyond the line on every side, in line heights (its surround box).
constexpr double coverReach = 0.12;
// A pixel this far from the ground in any channel is something to read; the grain of flat panels
// and of smooth gradients stays well below it.
constexpr int inkContrast = 48;
// Fewer pixels than this are no letter, only the fringe of something outside the rectangle.
constexpr qsizetype strayInk = 4;
// A straight run of ink at least this long across nearly all of the area is a rule or a frame's
// edge, not text.
constexpr int shortestRule = 16;

// A piece whose middle lies within the other's height: a line cut in two, or a full stop found apart.
bool sameRow(const QRectF& a, const QRectF& b)
{
    const auto within = [](double y, const QRectF& r) { return r.top() <= y && y <= r.bottom(); };
    return within(a.center().y(), b) || within(b.center().y(), a);
}

// Whether something readable lies in the pixel rows of the area that no row's cover reaches.
bool inkOutsideRows(const QImage& picture, const QRectF& area, const QList<QRectF>& rows)
{
    const QRect pixels = area.toAlignedRect() & picture.rect();
    if (pixels.isEmpty())
        return false;
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage image = direct ? picture : picture.copy(pixels).convertToFormat(QImage::Format_ARGB32);
    const QPoint origin = direct ? pixels.topLeft() : QPoint();
    const int w = pixels.width(), h = pixels.height();
    const auto line = [&](int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(origin.y() + y)) + origin.x();
    };

    // The ground is the area's commonest colour; every other pixel of every other row tells it.
    std::vector<quint32> count(4096, 0);
    std::vector<std::array<quint64, 3>> sum(4096, {0, 0, 0});
    for (int y = 0; y < h; y += 2) {
        const QRgb* in = line(y);
        for (int x = 0; x < w; x += 2) {
            const QRgb c = in[x];
            if (qAlpha(c) < 128)
                continue;
            const size_t bin = size_t((qRed(c) >> 4) << 8 | (qGreen(c) >> 4) << 4 | qBlue(c) >> 4);
            ++count[bin];
            sum[bin][0] += quint64(qRed(c));
            sum[bin][1] += quint64(qGreen(c));
            sum[bin][2] += quint64(qBlue(c));
        }
    }
    const size_t bin = size_t(std::max_element(count.begin(), count.end()) - count.begin());
    if (count[bin] == 0)
        return false;
    const int red = int(sum[bin][0] / count[bin]), green = int(sum[bin][1] / count[bin]),
              blue = int(sum[bin][2] / count[bin]);
    const auto isInk = [&](QRgb c) {
        return qAlpha(c) >= 128
               && (std::abs(qRed(c) - red) > inkContrast || std::abs(qGreen(c) - green) > inkContrast
                   || std::abs(qBlue(c) - blue) > inkContrast);
    };

    std::vector<int> inkInRow(size_t(h), 0), inkInColumn(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = line(y);
        int inked = 0;
        for (int x = 0; x < w; ++x)
            if (isInk(in[x])) {
                ++inked;
                ++inkInColumn[size_t(x)];
            }
        inkInRow[size_t(y)] = inked;
    }
    const auto isRule = [](int inked, int length) { return length >= shortestRule && inked * 10 >= length * 9; };

    qsizetype left = 0;
    for (int y = 0; y < h && left < strayInk; ++y) {
        const double top = pixels.top() + y, bottom = top + 1;
        const bool covered = std::any_of(rows.begin(), rows.end(), [&](const QRectF& row) {
            const double reach = coverReach * row.height();
            return row.top() - reach <= top && bottom <= row.bottom() + reach;
        });
        if (covered || inkInRow[size_t(y)] == 0 || isRule(inkInRow[size_t(y)], w))
            continue;
        const QRgb* in = line(y);
        for (int x = 0; x < w; ++x)
            left += isInk(in[x]) && !isRule(inkInColumn[size_t(x)], h);
    }
    return left >= strayInk;
}

} // namespace

QList<QRectF> coveredTextLines(const QList<QRectF>& lines, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    QList<QRectF> covered;
    for (const QRectF& line : lines) {
        const QRectF l = line.normalized();
        const double middle = l.top() + l.height() / 2;
        const double overlap = std::min(r.right(), l.right()) - std::max(l.left(), r.left());
        if (r.top() <= middle && middle <= r.bottom() && overlap >= l.height() / 2)
            covered.append(QRectF(std::max(l.left(), r.left()), l.top(), overlap, l.height()));
    }
    return covered;
}

QList<QRectF> blurLines(const QImage& picture, const QList<QRectF>& lines, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    QList<QRectF> rows;
    for (const QRectF& line : coveredTextLines(lines, r)) {
        const QRectF across(r.left(), line.top(), r.width(), line.height());
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QRectF& o) { return sameRow(o, line); });
        if (row == rows.end())
            rows.append(across);
        else
            *row |= across;
    }
    if (rows.isEmpty() || inkOutsideRows(picture, r, rows))
        return {};
    return rows;
}

CoverPattern coverPattern(quint64 seed, double width, double height)
{
    SplitMix64 random(seed);
    CoverPattern pattern;
    pattern.span = width * (0.84 + 0.16 * random.nextUnit());
    const double ratio = std::round(pattern.span / std::max(0.8 * height, 1.0));
    // A line is never wider than a picture; the bound only keeps a damaged value from asking for
    // millions of bars.
    const int c = std::isfinite(ratio) ? static_cast<int>(std::clamp(ratio, 0.0, 1'000'000.0)) : 0;
    const int n = std::max(c, 3) + 1;
    pattern.bars.reserve(n);
    for (int k = 0; k < n; ++k)
        pattern.bars.append(0.25 + 0.6 * random.nextUnit());
    return pattern;
}

} // namespace markup
