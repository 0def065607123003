#include "markup/TextLines.h"

#include "markup/SplitMix64.h"

#include <algorithm>
#include <cmath>

namespace markup {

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
