#include "markup/TextLines.h"

#include "markup/SplitMix64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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
// How far along its row a line's ground is told, and the widest gap between glyphs of one row, in
// line heights: a glyph is about half a line height wide.
constexpr int rowGround = 8;
constexpr int rowGap = 2;
// The margin left around a row's ink, in line heights.
constexpr double rowMargin = 0.2;

// A piece whose middle lies within the other's height: a line cut in two, or a full stop found apart.
bool sameRow(const QRectF& a, const QRectF& b)
{
    const auto within = [](double y, const QRectF& r) { return r.top() <= y && y <= r.bottom(); };
    return within(a.center().y(), b) || within(b.center().y(), a);
}

// A picture's pixels seen as ground or ink: the ground is the commonest colour of a part of the
// picture, ink every pixel clearly apart from it in any channel.
class InkView {
public:
    explicit InkView(const QImage& picture)
        : image_(direct(picture) ? picture : picture.convertToFormat(QImage::Format_ARGB32))
    {
    }
    // The picture as it stands when it can be read as it is, else a copy of only `part`: its
    // coordinates stay the picture's.
    InkView(const QImage& picture, QRect part)
        : image_(direct(picture) ? picture : picture.copy(part).convertToFormat(QImage::Format_ARGB32)),
          origin_(direct(picture) ? QPoint() : part.topLeft())
    {
    }

    QRect rect() const { return image_.rect().translated(origin_); }
    const QRgb* line(int y) const
    {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(y - origin_.y())) - origin_.x();
    }

    // The ground of `part`, told by every other pixel of every other row. False when no pixel of it
    // is opaque enough to tell.
    bool takeGround(QRect part)
    {
        part &= rect();
        std::vector<quint32> count(4096, 0);
        std::vector<std::array<quint64, 3>> sum(4096, {0, 0, 0});
        for (int y = part.top(); y <= part.bottom(); y += 2) {
            const QRgb* in = line(y);
            for (int x = part.left(); x <= part.right(); x += 2) {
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
        red_ = int(sum[bin][0] / count[bin]);
        green_ = int(sum[bin][1] / count[bin]);
        blue_ = int(sum[bin][2] / count[bin]);
        return true;
    }
    bool isInk(QRgb c) const
    {
        return qAlpha(c) >= 128
               && (std::abs(qRed(c) - red_) > inkContrast || std::abs(qGreen(c) - green_) > inkContrast
                   || std::abs(qBlue(c) - blue_) > inkContrast);
    }
    bool isInk(int x, int y) const { return isInk(line(y)[x]); }

private:
    static bool direct(const QImage& picture)
    {
        return picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
               || picture.format() == QImage::Format_ARGB32_Premultiplied;
    }

    QImage image_;
    QPoint origin_;
    int red_ = 0, green_ = 0, blue_ = 0;
};

// Whether something readable lies in the pixel rows of the area that no row's cover reaches.
bool inkOutsideRows(const QImage& picture, const QRectF& area, const QList<QRectF>& rows)
{
    const QRect pixels = area.toAlignedRect() & picture.rect();
    if (pixels.isEmpty())
        return false;
    InkView ink(picture, pixels);
    if (!ink.takeGround(pixels))
        return false;
    const int w = pixels.width(), h = pixels.height();

    std::vector<int> inkInRow(size_t(h), 0), inkInColumn(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = ink.line(pixels.top() + y) + pixels.left();
        int inked = 0;
        for (int x = 0; x < w; ++x)
            if (ink.isInk(in[x])) {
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
        const QRgb* in = ink.line(pixels.top() + y) + pixels.left();
        for (int x = 0; x < w; ++x)
            left += ink.isInk(in[x]) && !isRule(inkInColumn[size_t(x)], h);
    }
    return left >= strayInk;
}

// Recognised line `index` grown to the whole row of ink it belongs to (see inkRows); the other lines
// bound it above and below.
QRect inkRow(InkView& ink, const QList<QRect>& lines, qsizetype index)
{
    QRect line = lines[index];
    const QRect picture = ink.rect();
    line &= picture;
    const int h = line.height();
    // Told with the clear space around the line, so that even heavy type is the lesser part.
    if (line.isEmpty() || !ink.takeGround(line.adjusted(-rowGround * h, -h / 2, rowGround * h, h / 2)))
        return line;
    const auto columnInked = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            if (ink.isInk(x, y))
                return true;
        return false;
    };
    const auto rowInked = [&](int y, int left, int right) {
        const QRgb* in = ink.line(y);
        for (int x = left; x <= right; ++x)
            if (ink.isInk(in[x]))
                return true;
        return false;
    };
    bool any = false;
    for (int y = line.top(); y <= line.bottom() && !any; ++y)
        any = rowInked(y, line.left(), line.right());
    // Nothing the finder saw is there to grow from.
    if (!any)
        return line;

    // Along the row, across gaps of a few glyphs; a column inked from above the line to below it is a
    // frame's edge or a rule, where the row ends.
    const auto isRule = [&](int x) {
        return line.top() - 2 >= picture.top() && line.bottom() + 2 <= picture.bottom() && ink.isInk(x, line.top() - 2)
               && ink.isInk(x, line.bottom() + 2) && [&] {
                      for (int y = line.top(); y <= line.bottom(); ++y)
                          if (!ink.isInk(x, y))
                              return false;
                      return true;
                  }();
    };
    const int widestGap = rowGap * h;
    const auto along = [&](int from, int step, int end) {
        int last = from, gap = 0;
        for (int x = from + step; x != end + step; x += step) {
            if (isRule(x))
                break;
            if (columnInked(x, line.top(), line.bottom())) {
                last = x;
                gap = 0;
            } else if (++gap > widestGap) {
                break;
            }
        }
        return last;
    };
    int left = along(line.left(), -1, picture.left()), right = along(line.right(), 1, picture.right());

    // Up and down to the ends of its own glyphs: ink without a clear row between, within half a line
    // of the box and short of the boxes of the lines above and below.
    int above = picture.top(), below = picture.bottom();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect& other = lines[i];
        if (i == index || other.right() < left || other.left() > right)
            continue;
        const int middle = other.center().y();
        if (middle < line.top())
            above = std::max(above, other.bottom() + 1);
        else if (middle > line.bottom())
            below = std::min(below, other.top() - 1);
    }
    int top = line.top(), bottom = line.bottom();
    while (top - 1 >= std::max(above, line.top() - h / 2) && rowInked(top - 1, left, right))
        --top;
    while (bottom + 1 <= std::min(below, line.bottom() + h / 2) && rowInked(bottom + 1, left, right))
        ++bottom;

    // A margin for the faint edges of the glyphs: into clear pixels only, and no more than half of
    // the clear space before the next ink, so that the neighbours keep theirs.
    const int margin = std::max(1, int(std::lround(rowMargin * h)));
    const auto clear = [&](int from, int step, int end, const std::function<bool(int)>& inked) {
        int n = 0;
        for (int at = from + step; n < 2 * margin && at != end + step && !inked(at); at += step)
            ++n;
        return n == 2 * margin ? margin : n / 2;
    };
    const auto rowAt = [&](int y) { return rowInked(y, left, right); };
    const auto columnAt = [&](int x) { return columnInked(x, top, bottom); };
    const int up = clear(top, -1, above, rowAt), down = clear(bottom, 1, below, rowAt);
    const int before = clear(left, -1, picture.left(), columnAt), after = clear(right, 1, picture.right(), columnAt);
    return QRect(QPoint(left - before, top - up), QPoint(right + after, bottom + down)) | line;
}

} // namespace

QList<QRectF> inkRows(const QImage& picture, const QList<QRectF>& lines)
{
    if (picture.isNull() || lines.isEmpty())
        return lines;
    QList<QRect> found;
    found.reserve(lines.size());
    std::vector<int> heights;
    for (const QRectF& line : lines) {
        found.append(line.normalized().toAlignedRect());
        heights.push_back(found.last().height());
    }
    // A box taller than wide and than two lines is no line but the glyphs of several lines one above
    // the other (a column of digits); their rows take them.
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const int usual = heights[heights.size() / 2];
    found.removeIf([&](const QRect& box) { return box.height() > box.width() && box.height() > 2 * usual; });
    InkView ink(picture);
    QList<QRectF> rows;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QRectF row(inkRow(ink, found, i));
        if (row.isEmpty())
            continue;
        const auto same = std::find_if(rows.begin(), rows.end(),
                                       [&](const QRectF& r) { return r.intersects(row) && sameRow(r, row); });
        if (same == rows.end())
            rows.append(row);
        else
            *same |= row;
    }
    return rows;
}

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
