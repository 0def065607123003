#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

namespace platform {

// Encodes pictures as PNG with a pHYs chunk for the given density in dots per inch (dpi 144 = scale 2;
// pixels per metre = round(dpi / 0.0254)). Opaque pictures are written as 8-bit RGB, others as 8-bit
// straight RGBA. A density that is not positive and finite, or too large for the chunk, leaves pHYs out.
// A null picture, or one the encoder cannot hold in memory, gives an empty array.
//
// Large pictures are filtered and compressed in bands of rows straight from the picture, on several
// threads when the machine has them; the work goes to a pool of the writer's own, so encoding on a
// QThreadPool::globalInstance() thread is fine. The bytes depend only on the picture and the density.
//
// The encoder keeps the memory its encodes need (each thread's band, the compressed bands, the last
// outputs) for the next picture: the first touch of a fresh page costs about 19 us here, more than
// compressing it, so whoever encodes picture after picture holds one encoder. An array it returned
// stays valid and unchanged; its memory is used again only once every copy of it is gone. One encode
// at a time uses the kept memory; another that comes meanwhile works with memory of its own.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    QByteArray encode(const QImage& image, double dotsPerInch);

    // Gives back what is kept for the next encode (its streams, its buffers); nothing while an
    // encode runs. The next encode takes it again.
    void dropSpare();

    // For tests and benchmarks: the compression path forced whatever the picture's size. bands below 2
    // give one stream of the whole filtered picture; otherwise the rows are cut into that many bands
    // of equal height (the last may be lower, and there are fewer when the picture has fewer rows).
    QByteArray encodeInBands(const QImage& image, double dotsPerInch, int bands);

    // For benchmarks, to measure our band coder against what it replaced: as encode(), with each row's
    // filter chosen by trying every filter on the whole row, and each band compressed by zlib alone
    // (its runs, then its matches where the runs leave little or a sample shows that matches pay).
    QByteArray encodeWithZlibBands(const QImage& image, double dotsPerInch);

private:
    struct State;
    // bands 0 lets the picture's size choose.
    QByteArray run(const QImage& image, double dotsPerInch, int bands, bool zlibBands = false);
    std::unique_ptr<State> state_;
};

// The same with memory of its own, dropped afterwards.
QByteArray encodePng(const QImage& image, double dotsPerInch);
QByteArray encodePngBands(const QImage& image, double dotsPerInch, int bands);

} // namespace platform
