/*
 * Turns an alpha mask into a black shadow by averaging over a padded float copy of it. For each
 * radius above zero from boxRadii, blurredShadow runs boxLine along the rows and then the columns,
 * and converts to bytes only at the end, so the passes add no rounding steps.
 */
#include "markup/render/ShadowBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace markup {

namespace {

// Box radii of three passes whose sum of variances is the Gaussian's (W3C filter effects' rule).
std::array<int, 3> boxRadii(double deviation)
{
    // A deviation of 2 gives 4.12, so the widths are 3 and 5, m is 2 and the radii are 1, 1 and 2.
    const double ideal = std::sqrt(12 * deviation * deviation / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd for a box to be centred on its pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * deviation * deviation - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[size_t(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of n values spaced by stride, through a scratch copy of the line.
void boxLine(float* data, int n, qsizetype stride, int radius, std::vector<float>& line)
{
    line.resize(size_t(n));
    // The pass overwrites `data` while the running sum still needs the old values.
    for (int i = 0; i < n; ++i)
        line[size_t(i)] = data[i * stride];
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < n) ? line[size_t(i)] : 0;
    for (int i = 0; i < n; ++i) {
        data[i * stride] = sum * scale;
        const int enter = i + radius + 1, leave = i - radius;
        // One value enters and one leaves, so the cost does not grow with the radius; beyond the
        // ends counts as transparent.
        sum += (enter < n ? line[size_t(enter)] : 0) - (leave >= 0 ? line[size_t(leave)] : 0);
    }
}

} // namespace

Shadow blurredShadow(const QImage& alphaMask, double deviation, double opacity)
{
    Shadow shadow;
    // Written as a negation so that NaN is turned away too.
    if (alphaMask.isNull() || !(deviation >= 0) || !std::isfinite(deviation))
        return shadow;
    shadow.margin = int(std::ceil(3 * deviation));
    const int w = alphaMask.width() + 2 * shadow.margin, h = alphaMask.height() + 2 * shadow.margin;
    const QImage mask = alphaMask.convertToFormat(QImage::Format_Alpha8);
    std::vector<float> alpha(size_t(w) * h, 0.0f);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        float* out = &alpha[size_t(y + shadow.margin) * w + shadow.margin];
        for (int x = 0; x < mask.width(); ++x)
            out[x] = in[x] / 255.0f;
    }
    if (deviation > 0) {
        std::vector<float> line;
        for (const int radius : boxRadii(deviation)) {
            if (radius <= 0)
                continue;
            for (int y = 0; y < h; ++y)
                boxLine(&alpha[size_t(y) * w], w, 1, radius, line);
            for (int x = 0; x < w; ++x)
                boxLine(&alpha[size_t(x)], h, w, radius, line);
        }
    }
    shadow.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    const float k = float(std::clamp(opacity, 0.0, 1.0)) * 255.0f;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(shadow.image.scanLine(y));
        const float* in = &alpha[size_t(y) * w];
        for (int x = 0; x < w; ++x)
            out[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(in[x] * k)), 0, 255));
    }
    return shadow;
}

} // namespace markup
