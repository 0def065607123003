#include "markup/TextLines.h"

#include <algorithm>
#include <cmath>

namespace markup {

namespace {

// SplitMix64: small, and the same on every platform.
class SplitMix64 {
public:
    explicit SplitMix64(quint64 seed) : state_(seed) {}
    double next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        quint64 z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    quint64 state_;
};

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

CoverPattern coverPattern(quint64 seed, double width, double height)
{
    SplitMix64 random(seed);
    CoverPattern pattern;
    pattern.span = width * (0.84 + 0.16 * random.next());
    const double ratio = std::round(pattern.span / std::max(0.8 * height, 1.0));
    // A line is never wider than a picture; the bound only keeps a damaged value from asking for
    // millions of bars.
    const int c = std::isfinite(ratio) ? static_cast<int>(std::clamp(ratio, 0.0, 1'000'000.0)) : 0;
    const int n = std::max(c, 3) + 1;
    pattern.bars.reserve(n);
    for (int k = 0; k < n; ++k)
        pattern.bars.append(0.25 + 0.6 * random.next());
    return pattern;
}

} // namespace markup
