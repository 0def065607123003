#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// Encodes image as PNG with a pHYs chunk for the given density in dots per inch (dpi 144 = scale 2;
// pixels per metre = round(dpi / 0.0254)). Returns an empty array when the image is null or encoding fails.
// Opaque pictures are written as 8-bit RGB, others as 8-bit straight RGBA. A density that is not
// positive and finite, or too large for the chunk, leaves pHYs out.
// Large pictures are compressed in bands on several threads when the machine has them; the work
// goes to a pool of the writer's own, so calling this on a QThreadPool::globalInstance() thread is fine.
QByteArray encodePng(const QImage& image, double dotsPerInch);

// For tests and benchmarks: encodePng with the compression path forced whatever the picture's size
// and the machine's threads. bands below 2 give the single-threaded stream; otherwise the filtered
// data is cut into that many bands of equal size (the last may be shorter, and there are fewer when
// the data has fewer bytes).
QByteArray encodePngBands(const QImage& image, double dotsPerInch, int bands);

}
