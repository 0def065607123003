#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <optional>

namespace markup {

// The part of the picture in rect (made whole pixels, inside the picture) averaged into a columns x
// rows sRGB bitmap: columns * rows * 4 bytes R, G, B, A, premultiplied, row by row from the top. None
// when less than a pixel of rect lies inside the picture.
std::optional<QByteArray> sampleRegion(const QImage& picture, int columns, int rows, const QRectF& rect);

// The part of the picture in rect drawn into an n x n sRGB bitmap: n * n * 4 bytes R, G, B, A,
// premultiplied, row by row from the top. None when rect lies outside the picture.
std::optional<QByteArray> sampleSquare(const QImage& picture, int n, const QRectF& rect);

// The brightness (0 ... 1) of the picture's outer ring, weighted by opacity; none when that ring is
// transparent or the picture cannot be sampled.
std::optional<double> edgeLuminance(const QImage& picture);
// The same for the part of the picture in area.
std::optional<double> edgeLuminance(const QImage& picture, const QRectF& area);

// The radius in pixels of a window capture's rounded top-left corner, from where its diagonal turns
// opaque; none for a square corner or a picture too small to tell.
std::optional<double> windowCornerRadius(const QImage& picture);

} // namespace markup
