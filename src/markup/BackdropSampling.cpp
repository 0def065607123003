#include "markup/BackdropSampling.h"

#include "markup/MarkupGeometry.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace markup {

std::optional<QByteArray> sampleRegion(const QImage& picture, int columns, int rows, const QRectF& rect)
{
    if (picture.isNull() || columns <= 0 || rows <= 0)
        return std::nullopt;
    const auto inside = geometry::intersection(geometry::integral(rect), QRectF(picture.rect()));
    if (!inside || inside->width() < 1 || inside->height() < 1)
        return std::nullopt;
    // The whole picture is sampled as it is (no copy), a part cut out; either is scaled before any
    // conversion, which then touches only the small result.
    const QRect part = inside->toRect();
    QImage cut = part == picture.rect() ? picture : picture.copy(part);
    if (cut.isNull())
        return std::nullopt;
    // Smooth scaling averages the pixels it folds together (with their opacity, as it premultiplies
    // first), so each sample is its cell's average and a thin border still weighs in.
    if (cut.width() != columns || cut.height() != rows)
        cut = cut.scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cut = cut.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Converted once small: a picture file may carry a colour space of its own.
    if (cut.colorSpace().isValid() && cut.colorSpace() != QColorSpace(QColorSpace::SRgb))
        cut.convertToColorSpace(QColorSpace::SRgb);
    const QImage bitmap = cut.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull() || bitmap.width() != columns || bitmap.height() != rows)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(columns) * rows * 4);
    for (int y = 0; y < rows; ++y)
        bytes.append(reinterpret_cast<const char*>(bitmap.constScanLine(y)), qsizetype(columns) * 4);
    return bytes;
}

std::optional<QByteArray> sampleSquare(const QImage& picture, int n, const QRectF& rect)
{
    return sampleRegion(picture, n, n, rect);
}

std::optional<double> edgeLuminance(const QImage& picture)
{
    return edgeLuminance(picture, QRectF(picture.rect()));
}

std::optional<double> edgeLuminance(const QImage& picture, const QRectF& area)
{
    constexpr int n = 32;
    const auto bytes = sampleSquare(picture, n, area);
    if (!bytes)
        return std::nullopt;
    const auto* px = reinterpret_cast<const uchar*>(bytes->constData());
    double sum = 0, weight = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const bool ring = y < 2 || y >= n - 2 || x < 2 || x >= n - 2;
            if (!ring)
                continue;
            const uchar* p = px + (y * n + x) * 4;
            const double a = p[3] / 255.0;
            if (!(a > 0.5))
                continue;
            const double r = p[0] / 255.0 / a, g = p[1] / 255.0 / a, b = p[2] / 255.0 / a;
            sum += a * (0.2126 * r + 0.7152 * g + 0.0722 * b);
            weight += a;
        }
    }
    if (!(weight > 0))
        return std::nullopt;
    return std::min(sum / weight, 1.0);
}

std::optional<double> windowCornerRadius(const QImage& picture)
{
    const int s = std::min({picture.width(), picture.height(), 64});
    if (s <= 2)
        return std::nullopt;
    const auto bytes = sampleSquare(picture, s, QRectF(0, 0, s, s));
    if (!bytes)
        return std::nullopt;
    for (int i = 0; i < s; ++i) {
        if (static_cast<uchar>(bytes->at((i * s + i) * 4 + 3)) >= 128) {
            if (i == 0)
                return std::nullopt;
            return i / 0.29289321881345254; // 1 - 1/sqrt(2): where a circle crosses the diagonal
        }
    }
    return std::nullopt;
}

} // namespace markup
