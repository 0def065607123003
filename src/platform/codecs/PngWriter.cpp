#include "platform/PngWriter.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <libdeflate.h>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <exception>
#include <vector>

namespace platform {
namespace {

// Level 4 with per-row up/Paeth filters came out fastest among the settings within 5% of Qt's size.
constexpr int kCompressionLevel = 4;
// The banded path needs zlib, which, unlike libdeflate, can prime a band with the data before it and
// end it byte-aligned without ending the stream. On a 2880x1800 screenshot Z_FILTERED level 5 came
// out 2% above Qt's size. Levels 1-3 were 14-19% above; level 4 saved little time for 4%; level 6
// cost a quarter more time; the default strategy was 4% larger at levels 4-6; Z_RLE was the
// fastest but at 4.4%, too close to the 5% we allow.
constexpr int kBandLevel = 5;
constexpr int kBandStrategy = Z_FILTERED;
// Enough bands to keep every thread busy when some bands compress slower, each large enough that
// stream setup and priming stay small beside it.
constexpr size_t kBandBytes = 256 * 1024;
// Below these, the single libdeflate stream is as fast: zlib on three threads only just beats it.
constexpr size_t kMinBandedBytes = 1024 * 1024;
constexpr int kMinBandedThreads = 3;
// zlib takes a band's size as a 32-bit count.
constexpr size_t kMaxBandBytes = size_t(1) << 30;
constexpr int kWindowBits = 15;
constexpr size_t kWindowBytes = size_t(1) << kWindowBits;
// compressBound covers deflate to the end of a stream; a sync flush instead adds at most an empty
// stored block.
constexpr size_t kSyncFlushBytes = 8;
// Large enough that chunk overhead is negligible, small enough for readers that buffer a chunk.
constexpr size_t kMaxIdatBytes = 256 * 1024;
constexpr int kStripeRows = 32;
// Loops over fixed-size blocks get vectorised at -O2, open-ended byte loops do not.
constexpr size_t kBlock = 16;

enum Filter : uint8_t { FilterUp = 2, FilterPaeth = 4 };

// Encodes run on global pool threads and wait for their stripes and bands; queued in that same pool,
// those would never start once every pool thread is an encode waiting. Nothing run here waits.
Q_GLOBAL_STATIC(QThreadPool, workers)

void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void appendChunk(QByteArray& out, const char (&type)[5], const uint8_t* data, size_t size)
{
    uint8_t head[8];
    putBe32(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) // a null buffer would restart the checksum
        crc = libdeflate_crc32(crc, data, size);
    uint8_t tail[4];
    putBe32(tail, crc);
    out.append(reinterpret_cast<const char*>(head), 8);
    out.append(reinterpret_cast<const char*>(data), qsizetype(size));
    out.append(reinterpret_cast<const char*>(tail), 4);
}

// image is 32-bit with alpha in the top byte.
bool allOpaque(const QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xffffffffu;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

// The picture with bytes in PNG order: RGB888 when opaque, straight RGBA8888 otherwise.
QImage toPngOrder(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
        return image;
    case QImage::Format_RGB32:
        return image.convertToFormat(QImage::Format_RGB888);
    case QImage::Format_ARGB32:
        return image.convertToFormat(allOpaque(image) ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    case QImage::Format_ARGB32_Premultiplied:
        // Opaque premultiplied pixels already are straight; others need Qt's unpremultiply.
        if (allOpaque(image))
            return image.convertToFormat(QImage::Format_RGB888);
        return image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGBA8888);
    default: {
        // Through ARGB32 so that every format yields exactly Qt's ARGB32 values.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull())
            return {};
        const bool opaque = !image.hasAlphaChannel() || allOpaque(argb);
        return argb.convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    }
    }
}

inline unsigned magnitude(uint8_t residual)
{
    return std::min<uint8_t>(residual, uint8_t(-residual));
}

// Each returns the sum of residual magnitudes, the usual estimate of how well a row compresses.
size_t filterUp(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, uint8_t* __restrict out)
{
    size_t cost = 0;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j) {
            out[i + j] = uint8_t(cur[i + j] - prev[i + j]);
            block += magnitude(out[i + j]);
        }
        cost += block;
    }
    for (; i < n; ++i) {
        out[i] = uint8_t(cur[i] - prev[i]);
        cost += magnitude(out[i]);
    }
    return cost;
}

inline uint8_t paethPredictor(int16_t a, int16_t b, int16_t c)
{
    const int16_t pa = int16_t(std::abs(b - c));
    const int16_t pb = int16_t(std::abs(a - c));
    const int16_t pc = int16_t(std::abs(a + b - 2 * c));
    return uint8_t((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

size_t filterPaeth(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, size_t bpp,
                   uint8_t* __restrict out)
{
    size_t cost = 0;
    for (size_t i = 0; i < bpp; ++i) {
        out[i] = uint8_t(cur[i] - prev[i]);
        cost += magnitude(out[i]);
    }
    size_t i = bpp;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j) {
            const size_t k = i + j;
            out[k] = uint8_t(cur[k] - paethPredictor(cur[k - bpp], prev[k], prev[k - bpp]));
            block += magnitude(out[k]);
        }
        cost += block;
    }
    for (; i < n; ++i) {
        out[i] = uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
        cost += magnitude(out[i]);
    }
    return cost;
}

struct Compressed {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

Compressed compressOneStream(const uint8_t* raw, size_t rawBytes)
{
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kCompressionLevel), &libdeflate_free_compressor);
    if (!compressor)
        return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawBytes);
    if (bound < rawBytes)
        return {};
    Compressed out{std::make_unique_for_overwrite<uint8_t[]>(bound)};
    out.size = libdeflate_zlib_compress(compressor.get(), raw, rawBytes, out.data.get(), bound);
    if (out.size == 0)
        return {};
    return out;
}

struct Band {
    size_t begin;
    size_t size;
    size_t slot; // where its output goes in the stream buffer
    size_t capacity;
    size_t written = 0;
    uint32_t adler = 1;
    bool done = false;
};

// One zlib stream made of raw deflate bands compressed in parallel. Each band is primed with the
// window before it, so its matches may reach back across the boundary just as the inflater's will,
// and each but the last ends in a sync flush, which closes its blocks byte-aligned without a final
// block, so the bands concatenate into one deflate stream.
Compressed compressBands(const uint8_t* raw, size_t rawBytes, size_t bandBytes)
{
    std::vector<Band> bands;
    size_t end = 2; // after the zlib header
    for (size_t begin = 0; begin < rawBytes; begin += bandBytes) {
        const size_t size = std::min(bandBytes, rawBytes - begin);
        const size_t capacity = compressBound(uLong(size)) + kSyncFlushBytes;
        bands.push_back({begin, size, end, capacity});
        end += capacity;
    }
    Compressed out{std::make_unique_for_overwrite<uint8_t[]>(end + 4)};
    uint8_t* const stream = out.data.get();

    auto compressBand = [&](Band& band) {
        z_stream z{};
        if (deflateInit2(&z, kBandLevel, Z_DEFLATED, -kWindowBits, 8, kBandStrategy) != Z_OK)
            return;
        const size_t history = std::min(kWindowBytes, band.begin);
        if (history == 0 || deflateSetDictionary(&z, raw + band.begin - history, uInt(history)) == Z_OK) {
            z.next_in = raw + band.begin;
            z.avail_in = uInt(band.size);
            z.next_out = stream + band.slot;
            z.avail_out = uInt(band.capacity);
            const bool last = band.begin + band.size == rawBytes;
            const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
            // A sync flush is complete only when it left output space unused.
            band.done = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
            band.written = band.capacity - z.avail_out;
        }
        deflateEnd(&z);
        // Here on the band's thread it comes nearly free; over the whole buffer afterwards it cost
        // 1-3 ms on the calling thread.
        band.adler = libdeflate_adler32(1, raw + band.begin, band.size);
    };
    QtConcurrent::blockingMap(workers(), bands, compressBand);

    stream[0] = 0x78; // deflate with a 32 KiB window
    stream[1] = 0x5e; // FLEVEL 1, as zlib writes for level 5, and the check bits
    out.size = 2;
    uint32_t adler = 1;
    for (const Band& band : bands) {
        if (!band.done)
            return {};
        std::memmove(stream + out.size, stream + band.slot, band.written);
        out.size += band.written;
        adler = uint32_t(adler32_combine(adler, band.adler, z_off_t(band.size)));
    }
    putBe32(stream + out.size, adler);
    out.size += 4;
    return out;
}

// bands 0 lets the picture's size and the machine's threads choose.
QByteArray encode(const QImage& image, double dotsPerInch, int bands)
{
    if (image.isNull())
        return {};

    try {
        const QImage work = toPngOrder(image);
        if (work.isNull())
            return {};
        const bool alpha = work.format() == QImage::Format_RGBA8888;
        const int width = work.width();
        const int height = work.height();
        const size_t bpp = alpha ? 4 : 3;
        constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();
        if (size_t(width) > (kMaxSize - 1) / bpp)
            return {};
        const size_t rowBytes = size_t(width) * bpp;
        const size_t lineBytes = rowBytes + 1;
        if (size_t(height) > kMaxSize / lineBytes)
            return {};
        const size_t rawBytes = lineBytes * size_t(height);

        auto raw = std::make_unique_for_overwrite<uint8_t[]>(rawBytes);
        const std::vector<uint8_t> zeroRow(rowBytes);
        std::vector<int> stripes;
        for (int y = 0; y < height; y += kStripeRows)
            stripes.push_back(y);
        // One spare row per stripe, allocated here so that the workers never allocate.
        std::vector<uint8_t> spare(stripes.size() * rowBytes);
        auto filterStripe = [&](int firstRow) {
            uint8_t* scratch = spare.data() + size_t(firstRow / kStripeRows) * rowBytes;
            const int endRow = std::min(height, firstRow + kStripeRows);
            for (int y = firstRow; y < endRow; ++y) {
                const uint8_t* cur = work.constScanLine(y);
                const uint8_t* prev = y > 0 ? work.constScanLine(y - 1) : zeroRow.data();
                uint8_t* line = raw.get() + size_t(y) * lineBytes;
                line[0] = FilterUp;
                const size_t upCost = filterUp(cur, prev, rowBytes, line + 1);
                if (filterPaeth(cur, prev, rowBytes, bpp, scratch) < upCost) {
                    line[0] = FilterPaeth;
                    std::memcpy(line + 1, scratch, rowBytes);
                }
            }
        };
        QtConcurrent::blockingMap(workers(), stripes, filterStripe);

        size_t bandBytes = 0;
        if (bands == 0) {
            if (rawBytes >= kMinBandedBytes && QThread::idealThreadCount() >= kMinBandedThreads)
                bandBytes = kBandBytes;
        } else if (bands > 1) {
            bandBytes = std::min(kMaxBandBytes, rawBytes / size_t(bands) + (rawBytes % size_t(bands) != 0));
        }
        const Compressed zlib = bandBytes > 0 ? compressBands(raw.get(), rawBytes, bandBytes)
                                              : compressOneStream(raw.get(), rawBytes);
        if (!zlib.data)
            return {};
        raw.reset();
        const size_t zlibBytes = zlib.size;

        const size_t idatChunks = zlibBytes / kMaxIdatBytes + 1;
        const size_t total = 8 + 25 + 21 + zlibBytes + 12 * idatChunks + 12; // signature, IHDR, pHYs, IDATs, IEND
        if (total > size_t(std::numeric_limits<qsizetype>::max()))
            return {};

        QByteArray out;
        out.reserve(qsizetype(total));
        out.append("\x89PNG\r\n\x1a\n", 8);

        uint8_t ihdr[13];
        putBe32(ihdr, uint32_t(width));
        putBe32(ihdr + 4, uint32_t(height));
        ihdr[8] = 8;                        // bit depth
        ihdr[9] = alpha ? 6 : 2;            // colour type: RGBA or RGB
        ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
        appendChunk(out, "IHDR", ihdr, sizeof ihdr);

        const double ppm = std::round(dotsPerInch / 0.0254);
        if (std::isfinite(ppm) && ppm > 0 && ppm <= double(std::numeric_limits<int32_t>::max())) {
            uint8_t phys[9];
            putBe32(phys, uint32_t(ppm));
            putBe32(phys + 4, uint32_t(ppm));
            phys[8] = 1; // metre
            appendChunk(out, "pHYs", phys, sizeof phys);
        }

        for (size_t offset = 0; offset < zlibBytes; offset += kMaxIdatBytes)
            appendChunk(out, "IDAT", zlib.data.get() + offset, std::min(kMaxIdatBytes, zlibBytes - offset));
        appendChunk(out, "IEND", nullptr, 0);
        return out;
    } catch (const std::exception&) {
        // Out of memory.
        return {};
    }
}

}

QByteArray encodePng(const QImage& image, double dotsPerInch)
{
    return encode(image, dotsPerInch, 0);
}

QByteArray encodePngBands(const QImage& image, double dotsPerInch, int bands)
{
    return encode(image, dotsPerInch, std::max(bands, 1));
}

}
