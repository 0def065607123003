#pragma once

#include "markup/Mark.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

namespace markup {

// The picture drawn over a blur mark's rectangle, stretched smoothly: a pixelation of at most 12 x 12
// cells when the mark has no text lines, else a cover of its lines. None for anything but a blur,
// a cover, or a rectangle under a pixel: the caller paints the cover colour.
std::optional<QImage> blurPatchImage(const Mark& mark, const QImage& picture, double unit);

// The cells of a pixelation: each at least 18 units, at most 12 along either side.
struct PixelCells {
    int columns = 1;
    int rows = 1;
};
PixelCells pixelCells(QSizeF area, double unit);

// The averaged cells with a faint grain from the seed (each colour byte moved by -4 ... +4).
std::optional<QImage> pixelateRegion(quint64 seed, const QImage& picture, const QRectF& rect, double unit);

// Each line painted over with a box in the colour around it and soft bars in a colour taken from its
// text; transparent elsewhere. At most 2048 pixels along its longer side.
std::optional<QImage> drawTextLineCover(const QList<QRectF>& lines, quint64 seed, const QImage& picture,
                                        const QRectF& rect);

// The colour around a line (strips above and below it) and the colour of its text (its average pushed
// four times as far from that surround).
struct LineColors {
    QColor surround;
    QColor ink;
};
LineColors textLineColors(const QImage& picture, const QRectF& line);

} // namespace markup
