#include "platform/ocr/TextInk.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ocr {

namespace {

// How far a pixel must stand out from its ground: well above the grain of flat panels and gradients,
// well below the contrast of secondary grey text.
constexpr int contrast = 28;

QImage greyOnWhite(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, picture);
    p.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// The least (or greatest) value within `radius` of each of n values spaced by stride, in linear
// time whatever the radius (van Herk and Gil-Werman: block-wise running extremes from both sides).
template <class Pick>
void slidingExtreme(uchar* data, int n, qsizetype stride, int radius, Pick pick, std::vector<uchar>& scratch)
{
    const int k = 2 * radius + 1;
    const int padded = ((n + 2 * radius + k - 1) / k) * k;
    scratch.assign(size_t(padded) * 3, 0);
    uchar* line = scratch.data();
    uchar* forward = line + padded;
    uchar* backward = forward + padded;
    // Outside the line repeats its end values, which changes no extreme.
    for (int i = 0; i < padded; ++i)
        line[i] = data[std::clamp(i - radius, 0, n - 1) * stride];
    for (int block = 0; block < padded; block += k) {
        forward[block] = line[block];
        for (int i = block + 1; i < block + k; ++i)
            forward[i] = pick(forward[i - 1], line[i]);
        backward[block + k - 1] = line[block + k - 1];
        for (int i = block + k - 2; i >= block; --i)
            backward[i] = pick(backward[i + 1], line[i]);
    }
    // The window of x covers padded positions x ... x + 2 radius.
    for (int x = 0; x < n; ++x)
        data[x * stride] = pick(backward[x], forward[x + 2 * radius]);
}

QImage extremes(const QImage& grey, int radius, bool greatest)
{
    QImage out = grey.copy();
    const int w = out.width(), h = out.height();
    const qsizetype stride = out.bytesPerLine();
    std::vector<uchar> scratch;
    const auto pick = [greatest](uchar a, uchar b) { return greatest ? std::max(a, b) : std::min(a, b); };
    for (int y = 0; y < h; ++y)
        slidingExtreme(out.scanLine(y), w, 1, radius, pick, scratch);
    for (int x = 0; x < w; ++x)
        slidingExtreme(out.bits() + x, h, stride, radius, pick, scratch);
    return out;
}

} // namespace

int groundRadius(QSize picture)
{
    return std::max(12, int(std::lround(std::min(picture.width(), picture.height()) / 75.0)));
}

QImage textInk(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = greyOnWhite(picture);
    const int w = grey.width(), h = grey.height(), radius = groundRadius(grey.size());

    // Box sums of the neighbourhood: row sums first, then a running sum down each column, so that
    // the cost does not grow with the radius.
    std::vector<quint32> rows(size_t(w) * h);
    std::vector<quint32> prefix(w + 1);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        prefix[0] = 0;
        for (int x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + line[x];
        quint32* out = &rows[size_t(y) * w];
        for (int x = 0; x < w; ++x)
            out[x] = prefix[std::min(w, x + radius + 1)] - prefix[std::max(0, x - radius)];
    }
    std::vector<int> across(w);
    for (int x = 0; x < w; ++x)
        across[x] = std::min(w - 1, x + radius) - std::max(0, x - radius) + 1;

    // A ground is dark when the neighbourhood's mean lies below the middle of its range: a mean
    // against a fixed level would make the dark side of an edge between two grounds into ink.
    const QImage least = extremes(grey, radius, false), most = extremes(grey, radius, true);

    QImage ink(w, h, QImage::Format_Grayscale8);
    std::vector<quint32> column(w, 0);
    for (int y = 0; y <= std::min(h - 1, radius); ++y)
        for (int x = 0; x < w; ++x)
            column[x] += rows[size_t(y) * w + x];
    for (int y = 0; y < h; ++y) {
        const int down = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
        const uchar* in = grey.constScanLine(y);
        const uchar* low = least.constScanLine(y);
        const uchar* high = most.constScanLine(y);
        uchar* out = ink.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int area = across[x] * down;
            // In sums: mean < (least + most) / 2 is a dark ground.
            const qint64 sum = column[x], v = qint64(in[x]) * area;
            const bool dark = 2 * sum < (qint64(low[x]) + high[x]) * area;
            const bool isInk = dark ? v > sum + qint64(contrast) * area : v < sum - qint64(contrast) * area;
            out[x] = isInk ? 0 : 255;
        }
        const int enter = y + radius + 1, leave = y - radius;
        if (enter < h)
            for (int x = 0; x < w; ++x)
                column[x] += rows[size_t(enter) * w + x];
        if (leave >= 0)
            for (int x = 0; x < w; ++x)
                column[x] -= rows[size_t(leave) * w + x];
    }
    return ink;
}

} // namespace platform::ocr
