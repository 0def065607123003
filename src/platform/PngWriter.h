#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// Encodes image as PNG with a pHYs chunk for the given density in dots per inch (dpi 144 = scale 2;
// pixels per metre = round(dpi / 0.0254)). Returns an empty array when the image is null or encoding fails.
// Opaque pictures are written as 8-bit RGB, others as 8-bit straight RGBA. A density that is not
// positive and finite, or too large for the chunk, leaves pHYs out.
QByteArray encodePng(const QImage& image, double dotsPerInch);

}
