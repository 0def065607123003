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
    const QImage region = picture.copy(pixels).convertToFormat(QImage::Format_ARGB32);
    const int w = region.width(), h = region.height();
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(region.constScanLine(y))[x]; };

    // The ground is the area's commonest colour.
    std::vector<quint32> count(4096, 0);
    std::vector<std::array<quint64, 3>> sum(4096, {0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = pixel(x, y);
            if (qAlpha(c) < 128)
                continue;
            const size_t bin = size_t((qRed(c) >> 4) << 8 | (qGreen(c) >> 4) << 4 | qBlue(c) >> 4);
            ++count[bin];
            sum[bin][0] += quint64(qRed(c));
            sum[bin][1] += quint64(qGreen(c));
            sum[bin][2] += quint64(qBlue(c));
        }
    const size_t bin = size_t(std::max_element(count.begin(), count.end()) - count.begin());
    if (count[bin] == 0)
        return false;
    const std::array<int, 3> ground{int(sum[bin][0] / count[bin]), int(sum[bin][1] / count[bin]),
                                    int(sum[bin][2] / count[bin])};

    std::vector<char> ink(size_t(w) * size_t(h), 0);
    std::vector<int> inkInRow(size_t(h), 0), inkInColumn(size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = pixel(x, y);
            const int apart = std::max({std::abs(qRed(c) - ground[0]), std::abs(qGreen(c) - ground[1]),
                                        std::abs(qBlue(c) - ground[2])});
            if (qAlpha(c) >= 128 && apart > inkContrast) {
                ink[size_t(y) * size_t(w) + size_t(x)] = 1;
                ++inkInRow[size_t(y)];
                ++inkInColumn[size_t(x)];
            }
        }
    const auto isRule = [](int inked, int length) { return length >= shortestRule && inked * 10 >= length * 9; };

    qsizetype left = 0;
    for (int y = 0; y < h; ++y) {
        const double top = pixels.top() + y, bottom = top + 1;
        const bool covered = std::any_of(rows.begin(), rows.end(), [&](const QRectF& row) {
            const double reach = coverReach * row.height();
            return row.top() - reach <= top && bottom <= row.bottom() + reach;
        });
        if (covered || isRule(inkInRow[size_t(y)], w))
            continue;
        for (int x = 0; x < w; ++x)
            left += ink[size_t(y) * size_t(w) + size_t(x)] && !isRule(inkInColumn[size_t(x)], h);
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
