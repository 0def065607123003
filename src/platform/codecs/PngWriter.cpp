#include "platform/PngWriter.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "platform/codecs/DeflateRuns.h"

#include <libdeflate.h>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The one-stream path, for small pictures: libdeflate is fastest there and needs the whole input.
constexpr int kCompressionLevel = 4;
// Larger pictures are cut into bands of rows, each compressed on its own thread into blocks that end
// byte-aligned without ending the stream, so that they join into one. Each band is compressed as
// literals and runs by our own coder (DeflateRuns.h): on a photo-like desktop that comes within 0.5%
// of zlib's matches at level 5 and on a screenshot of windows within 4%, in a fraction of the time
// (zlib's runs took twice as long, its matches four times).
// Noise that repeats within the window, a tiled texture say, is the exception: where runs leave a
// band above a quarter of its size and half of the samples spread over it repeat what came before
// in them (photos with text beside them stay below), the band is compressed with zlib's matches too,
// primed with the rows before it (a 64-pixel tile of noise came out 33 times Qt's size as runs), and
// the smaller result is kept.
constexpr double kNoisyRatio = 0.25;
constexpr size_t kSamples = 4;
constexpr size_t kSampleBytes = 1024;
constexpr double kRepeatedShare = 0.5;
constexpr int kMatchLevel = 5;
// Enough bands to keep every thread busy when some bands compress slower, each large enough that
// stream setup and priming stay small beside it.
constexpr size_t kBandBytes = 256 * 1024;
// Below this, one libdeflate stream is as fast and its whole input is small.
constexpr size_t kMinBandedBytes = 1024 * 1024;
constexpr int kWindowBits = 15;
constexpr size_t kWindowBytes = size_t(1) << kWindowBits;
// compressBound covers deflate to the end of a stream; a sync flush instead adds at most an empty
// stored block.
constexpr size_t kSyncFlushBytes = 8;
// Large enough that chunk overhead is negligible, small enough for readers that buffer a chunk.
constexpr size_t kMaxIdatBytes = 256 * 1024;
constexpr int kStripeRows = 64;
// Loops over fixed-size blocks get vectorised at -O2, open-ended byte loops do not.
constexpr size_t kBlock = 16;

enum Filter : uint8_t { FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// Encodes run on global pool threads and wait for their bands; queued in that same pool, those would
// never start once every pool thread is an encode waiting. Nothing run here waits.
Q_GLOBAL_STATIC(QThreadPool, workers)

void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Writes a chunk at out and returns the end.
uint8_t* putChunk(uint8_t* out, const char (&type)[5], const uint8_t* data, size_t size)
{
    putBe32(out, uint32_t(size));
    std::memcpy(out + 4, type, 4);
    if (size > 0) // a null source is undefined even for no bytes
        std::memcpy(out + 8, data, size);
    putBe32(out + 8 + size, uint32_t(libdeflate_crc32(0, out + 4, size + 4)));
    return out + 12 + size;
}

// How the rows of a picture become PNG-order bytes.
enum class Conversion {
    none,          // RGB888, or straight RGBA8888 with alpha: rows are used as they stand
    xrgbToRgb,     // 32-bit QRgb, alpha ignored
    argbToRgba,    // QRgb with straight alpha
    rgbaToRgb,     // four bytes in PNG order, the fourth dropped
    unpremultiply, // premultiplied alpha, through Qt
};

// QRgb pixels as bytes in PNG order, with alpha when channels is 4.
template <int channels>
uint8_t* fromQRgb(const QRgb* in, int width, uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        out[channels * x] = uint8_t(qRed(in[x]));
        out[channels * x + 1] = uint8_t(qGreen(in[x]));
        out[channels * x + 2] = uint8_t(qBlue(in[x]));
        if constexpr (channels == 4)
            out[channels * x + 3] = uint8_t(qAlpha(in[x]));
    }
    return out;
}

struct Source {
    QImage image; // a whole converted copy only for formats captures never have
    Conversion conversion = Conversion::none;
    size_t bpp = 3;
    size_t rowBytes = 0;

    // Row y in PNG order: the scanline itself or scratch, filled.
    const uint8_t* row(int y, uint8_t* scratch) const
    {
        const uint8_t* line = image.constScanLine(y);
        const int width = image.width();
        switch (conversion) {
        case Conversion::none: return line;
        case Conversion::xrgbToRgb: return fromQRgb<3>(reinterpret_cast<const QRgb*>(line), width, scratch);
        case Conversion::argbToRgba: return fromQRgb<4>(reinterpret_cast<const QRgb*>(line), width, scratch);
        case Conversion::rgbaToRgb:
            for (int x = 0; x < width; ++x) {
                scratch[3 * x] = line[4 * x];
                scratch[3 * x + 1] = line[4 * x + 1];
                scratch[3 * x + 2] = line[4 * x + 2];
            }
            return scratch;
        case Conversion::unpremultiply: {
            // Qt's own arithmetic, which depends on the processor, so that the pixels are exactly
            // those of its conversion to ARGB32.
            const QImage one(line, width, 1, image.bytesPerLine(), image.format());
            const QImage straight = one.convertToFormat(QImage::Format_RGBA8888);
            if (straight.isNull())
                throw std::bad_alloc();
            std::memcpy(scratch, straight.constScanLine(0), rowBytes);
            return scratch;
        }
        }
        return line;
    }
};

// Rows of stripes on the pool: rows(first, end) for each.
template <class Rows>
void forStripes(int height, Rows rows)
{
    std::vector<int> stripes;
    for (int y = 0; y < height; y += kStripeRows)
        stripes.push_back(y);
    QtConcurrent::blockingMap(workers(), stripes,
                              [&](int first) { rows(first, std::min(height, first + kStripeRows)); });
}

// alphaByte: where alpha sits in each 4-byte pixel, -1 for QRgb.
bool allOpaque(const QImage& image, int alphaByte)
{
    std::atomic<bool> transparent = false;
    const int width = image.width();
    forStripes(image.height(), [&](int first, int end) {
        for (int y = first; y < end && !transparent.load(std::memory_order_relaxed); ++y) {
            uint8_t all = 0xff;
            if (alphaByte < 0) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    all &= uint8_t(qAlpha(line[x]));
            } else {
                const uint8_t* line = image.constScanLine(y) + alphaByte;
                for (int x = 0; x < width; ++x)
                    all &= line[4 * x];
            }
            if (all != 0xff)
                transparent = true;
        }
    });
    return !transparent;
}

Source sourceOf(const QImage& image)
{
    Source source;
    source.image = image;
    switch (image.format()) {
    case QImage::Format_RGB888: break;
    case QImage::Format_RGB32: source.conversion = Conversion::xrgbToRgb; break;
    case QImage::Format_ARGB32:
        source.conversion = allOpaque(image, -1) ? Conversion::xrgbToRgb : Conversion::argbToRgba;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        // Opaque premultiplied pixels already are straight.
        source.conversion = allOpaque(image, -1) ? Conversion::xrgbToRgb : Conversion::unpremultiply;
        break;
    case QImage::Format_RGBX8888: source.conversion = Conversion::rgbaToRgb; break;
    case QImage::Format_RGBA8888:
        source.conversion = allOpaque(image, 3) ? Conversion::rgbaToRgb : Conversion::none;
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        source.conversion = allOpaque(image, 3) ? Conversion::rgbaToRgb : Conversion::unpremultiply;
        break;
    default:
        // Through ARGB32 so that every format yields exactly Qt's ARGB32 values.
        source.image = image.convertToFormat(QImage::Format_ARGB32);
        if (source.image.isNull())
            return {};
        source.conversion = !image.hasAlphaChannel() || allOpaque(source.image, -1) ? Conversion::xrgbToRgb
                                                                                    : Conversion::argbToRgba;
        break;
    }
    const bool alpha = source.conversion == Conversion::argbToRgba || source.conversion == Conversion::unpremultiply
                       || (source.conversion == Conversion::none && image.format() == QImage::Format_RGBA8888);
    source.bpp = alpha ? 4 : 3;
    source.rowBytes = size_t(source.image.width()) * source.bpp;
    return source;
}

inline unsigned magnitude(uint8_t residual)
{
    return std::min<uint8_t>(residual, uint8_t(-residual));
}

// Each writes the residuals of one row and returns the sum of their magnitudes, the usual estimate of
// how well a row compresses. left(i) is the byte one pixel to the left, 0 before the first pixel.
template <class Predict>
size_t filterWith(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, size_t bpp,
                  uint8_t* __restrict out, Predict predict)
{
    size_t cost = 0;
    const size_t first = std::min(bpp, n);
    for (size_t i = 0; i < first; ++i) {
        out[i] = uint8_t(cur[i] - predict(0, prev[i], 0));
        cost += magnitude(out[i]);
    }
    size_t i = first;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j) {
            const size_t k = i + j;
            out[k] = uint8_t(cur[k] - predict(cur[k - bpp], prev[k], prev[k - bpp]));
            block += magnitude(out[k]);
        }
        cost += block;
    }
    for (; i < n; ++i) {
        out[i] = uint8_t(cur[i] - predict(cur[i - bpp], prev[i], prev[i - bpp]));
        cost += magnitude(out[i]);
    }
    return cost;
}

// Predictors as types, so that each filter loop is compiled, and vectorised, with its own inlined.
struct PredictSub {
    uint8_t operator()(int16_t a, int16_t, int16_t) const { return uint8_t(a); }
};

struct PredictUp {
    uint8_t operator()(int16_t, int16_t b, int16_t) const { return uint8_t(b); }
};

struct PredictAverage {
    uint8_t operator()(int16_t a, int16_t b, int16_t) const { return uint8_t((a + b) >> 1); }
};

struct PredictPaeth {
    uint8_t operator()(int16_t a, int16_t b, int16_t c) const
    {
        const int16_t pa = int16_t(std::abs(b - c));
        const int16_t pb = int16_t(std::abs(a - c));
        const int16_t pc = int16_t(std::abs(a + b - 2 * c));
        return uint8_t((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
    }
};

// The estimate of filterWith over a sample of the row, kSampleRun bytes of every kSampleStride (a
// row shorter than a run whole): trying every filter on whole rows cost three times the filtering
// itself, and on a photo or a window the sample picks nearly always as the whole row would.
constexpr size_t kSampleRun = 128;
constexpr size_t kSampleStride = 512;

template <class Predict>
size_t sampledCost(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, size_t bpp, Predict predict)
{
    size_t cost = 0;
    const size_t first = std::min(bpp, n);
    for (size_t i = 0; i < first; ++i)
        cost += magnitude(uint8_t(cur[i] - predict(0, prev[i], 0)));
    for (size_t start = first; start < n; start += kSampleStride) {
        const size_t end = std::min(n, start + kSampleRun);
        size_t i = start;
        for (; i + kBlock <= end; i += kBlock) {
            unsigned block = 0;
            for (size_t j = 0; j < kBlock; ++j) {
                const size_t k = i + j;
                block += magnitude(uint8_t(cur[k] - predict(cur[k - bpp], prev[k], prev[k - bpp])));
            }
            cost += block;
        }
        for (; i < end; ++i)
            cost += magnitude(uint8_t(cur[i] - predict(cur[i - bpp], prev[i], prev[i - bpp])));
    }
    return cost;
}

// Writes the filter byte and residuals of the row with the smallest estimate to line. Sub, average
// and Paeth all count: photos favour the average, text the others.
void filterRow(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* line)
{
    const size_t costs[] = {
        sampledCost(cur, prev, n, bpp, PredictUp()),
        sampledCost(cur, prev, n, bpp, PredictSub()),
        sampledCost(cur, prev, n, bpp, PredictAverage()),
        sampledCost(cur, prev, n, bpp, PredictPaeth()),
    };
    size_t best = 0;
    for (size_t i = 1; i < std::size(costs); ++i)
        if (costs[i] < costs[best])
            best = i;
    uint8_t* out = line + 1;
    switch (best) {
    case 0:
        line[0] = FilterUp;
        filterWith(cur, prev, n, bpp, out, PredictUp());
        break;
    case 1:
        line[0] = FilterSub;
        filterWith(cur, prev, n, bpp, out, PredictSub());
        break;
    case 2:
        line[0] = FilterAverage;
        filterWith(cur, prev, n, bpp, out, PredictAverage());
        break;
    default:
        line[0] = FilterPaeth;
        filterWith(cur, prev, n, bpp, out, PredictPaeth());
        break;
    }
}

// The choice as the coder before our own made it, kept with it to measure against: every filter
// tried on the whole row. trials holds room for three rows.
void filterRowTryingAll(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* line, uint8_t* trials)
{
    line[0] = FilterUp;
    size_t best = filterWith(cur, prev, n, bpp, line + 1, PredictUp());
    const uint8_t* bestRow = nullptr;
    const struct {
        Filter filter;
        size_t cost;
    } others[] = {
        {FilterSub, filterWith(cur, prev, n, bpp, trials, PredictSub())},
        {FilterAverage, filterWith(cur, prev, n, bpp, trials + n, PredictAverage())},
        {FilterPaeth, filterWith(cur, prev, n, bpp, trials + 2 * n, PredictPaeth())},
    };
    for (size_t i = 0; i < std::size(others); ++i) {
        if (others[i].cost < best) {
            best = others[i].cost;
            line[0] = others[i].filter;
            bestRow = trials + i * n;
        }
    }
    if (bestRow)
        std::memcpy(line + 1, bestRow, n);
}

// Rows of scratch that filterRows needs.
constexpr size_t kFilterRows = 5;

// Filters rows [first, end) into out, line after line. rows holds room for kFilterRows rows: two
// converted rows, one of which holds the row above the first, and the trials of filterRowTryingAll.
void filterRows(const Source& source, size_t rowBytes, int first, int end, uint8_t* out, uint8_t* rows,
                bool tryingAll = false)
{
    const size_t lineBytes = rowBytes + 1;
    uint8_t* spare = rows;
    uint8_t* held = rows + rowBytes;
    // prev is a scanline of the picture or lives in held, so spare is always free to convert into.
    const uint8_t* prev = held;
    if (first > 0)
        prev = source.row(first - 1, held);
    else
        std::memset(held, 0, rowBytes);
    for (int y = first; y < end; ++y) {
        const uint8_t* cur = source.row(y, spare);
        uint8_t* line = out + size_t(y - first) * lineBytes;
        if (tryingAll)
            filterRowTryingAll(cur, prev, rowBytes, source.bpp, line, rows + 2 * rowBytes);
        else
            filterRow(cur, prev, rowBytes, source.bpp, line);
        prev = cur;
        std::swap(spare, held);
    }
}

} // namespace

// Kept by the encoder's state from one picture to the next, so outside the anonymous namespace: the
// state is a class of the encoder, which other files see.
namespace png {

// Memory that keeps its pages from one use to the next; it only grows.
class Scratch {
public:
    uint8_t* get(size_t size)
    {
        if (size > capacity_) {
            data_.reset();
            data_ = std::make_unique_for_overwrite<uint8_t[]>(size);
            capacity_ = size;
        }
        return data_.get();
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
};

// One thread's memory for a band: its filtered rows after those before it that prime the compressor,
// converted and trial rows, a deflate state and room to keep one result while trying another.
struct Workspace {
    Scratch filtered;
    Scratch rows;
    Scratch kept;
    std::vector<uint16_t> symbols;
    z_stream z{};
    bool zReady = false;

    Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace()
    {
        if (zReady)
            deflateEnd(&z);
    }
};

} // namespace png

using png::Scratch;
using png::Workspace;

namespace {

struct Band {
    int firstRow;
    int endRow;
    int historyRows; // filtered again to prime the compressor with the window before the band
    size_t slot;     // where its part of the zlib stream goes in the band buffer
    size_t capacity;
    size_t written = 0;
    size_t out = 0; // where its IDAT chunks go in the PNG
    uint32_t adler = 1;
    bool done = false;
};

struct Geometry {
    int width;
    int height;
    size_t bpp;
    size_t rowBytes;
    size_t lineBytes;
    size_t rawBytes;
};

// The picture's row sizes; none when they do not fit what zlib and memory can count.
std::optional<Geometry> geometryOf(const Source& source)
{
    Geometry g{source.image.width(), source.image.height(), source.bpp, 0, 0, 0};
    constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();
    if (size_t(g.width) > (kMaxSize - 1) / g.bpp)
        return std::nullopt;
    g.rowBytes = size_t(g.width) * g.bpp;
    g.lineBytes = g.rowBytes + 1;
    // zlib counts a band's bytes in 32 bits, and a band holds at least one row.
    if (g.lineBytes > std::numeric_limits<uInt>::max() / 2 || size_t(g.height) > kMaxSize / g.lineBytes)
        return std::nullopt;
    g.rawBytes = g.lineBytes * size_t(g.height);
    return g;
}

// Rows in each band; 0: one stream. bandCount 0 chooses by the picture's size.
int bandRowsFor(const Geometry& g, int bandCount)
{
    int bandRows = 0;
    if (bandCount == 0) {
        if (g.rawBytes >= kMinBandedBytes)
            bandRows = int(std::clamp<size_t>(kBandBytes / g.lineBytes, 1, size_t(g.height)));
    } else if (bandCount > 1) {
        bandRows = (g.height + bandCount - 1) / bandCount;
    }
    if (bandRows > 0)
        bandRows = int(std::clamp<size_t>(std::numeric_limits<uInt>::max() / 2 / g.lineBytes, 1, size_t(bandRows)));
    return bandRows;
}

// The bands of bandRows rows and their slots; end is where the last slot ends.
std::vector<Band> bandsOf(const Geometry& g, int bandRows, size_t& end)
{
    const int historyRows = int(std::min<size_t>((kWindowBytes + g.lineBytes - 1) / g.lineBytes, size_t(g.height)));
    std::vector<Band> bands;
    for (int first = 0; first < g.height; first += bandRows) {
        const int endRow = std::min(g.height, first + bandRows);
        const size_t size = size_t(endRow - first) * g.lineBytes;
        const size_t capacity = std::max<size_t>(compressBound(uLong(size)) + kSyncFlushBytes,
                                                 png::deflateRunsBound(size))
                                + 2 + 4; // header, trailer
        bands.push_back({first, endRow, std::min(first, historyRows), end, capacity});
        end += capacity;
    }
    return bands;
}

size_t idatChunks(size_t bytes)
{
    return std::max<size_t>(1, (bytes + kMaxIdatBytes - 1) / kMaxIdatBytes);
}

} // namespace

struct PngEncoder::State {
    std::mutex busy;
    std::mutex idleLock;
    std::vector<std::unique_ptr<Workspace>> idle;
    Scratch bands;
    Scratch whole; // the filtered picture of the one-stream path
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor{
        nullptr, &libdeflate_free_compressor};
    QByteArray outputs[2];
    int nextOutput = 0;

    std::unique_ptr<Workspace> takeWorkspace()
    {
        {
            std::lock_guard lock(idleLock);
            if (!idle.empty()) {
                std::unique_ptr<Workspace> workspace = std::move(idle.back());
                idle.pop_back();
                return workspace;
            }
        }
        return std::make_unique<Workspace>();
    }

    void giveBack(std::unique_ptr<Workspace> workspace)
    {
        std::lock_guard lock(idleLock);
        idle.push_back(std::move(workspace));
    }

    // Sets png to an array of size bytes, kept for the next encode, and returns where to write it.
    // Kept arrays that a caller still holds are left alone; a new one gets room to grow for the next,
    // larger picture.
    uint8_t* output(qsizetype size, QByteArray& png)
    {
        QByteArray* use = nullptr;
        for (QByteArray& kept : outputs)
            if (!kept.isNull() && kept.isDetached() && kept.capacity() >= size)
                use = &kept;
        if (!use) {
            int replace = nextOutput;
            for (int i = 0; i < int(std::size(outputs)); ++i)
                if (outputs[i].isNull() || outputs[i].isDetached())
                    replace = i;
            nextOutput = (replace + 1) % int(std::size(outputs));
            use = &outputs[replace];
            *use = QByteArray();
            use->reserve(size + size / 2);
        }
        use->resize(size);
        auto* data = reinterpret_cast<uint8_t*>(use->data()); // before sharing, which would copy
        png = *use;
        return data;
    }

    QByteArray encode(const QImage& image, double dotsPerInch, int bands, bool zlibBands);

private:
    bool compressBand(const Source& source, const Geometry& geometry, uint8_t* stream, Band& band, bool zlibBands);
    bool compressWhole(const Source& source, const Geometry& geometry, uint8_t* stream, Band& band);
    bool compressBands(const Source& source, const Geometry& geometry, uint8_t* stream, std::vector<Band>& bands,
                       bool zlibBands);
    QByteArray write(const Geometry& geometry, double dotsPerInch, const uint8_t* stream, std::vector<Band>& bands);
};

namespace {

// The share of the bytes that repeat a string of 4 or more earlier in them, other than a run of
// the byte before, as a small hash table finds them: what matches would gain over runs.
double repeatedShare(const uint8_t* in, size_t size)
{
    constexpr int kHashBits = 12;
    constexpr uint16_t kNone = 0xffff;
    static_assert(kSampleBytes < kNone);
    std::array<uint16_t, size_t(1) << kHashBits> seen;
    seen.fill(kNone);
    size_t repeated = 0;
    for (size_t i = 0; i + 4 <= size;) {
        uint32_t word;
        std::memcpy(&word, in + i, 4);
        const uint32_t hash = (word * 2654435761u) >> (32 - kHashBits);
        const uint16_t at = seen[hash];
        seen[hash] = uint16_t(i);
        if (at != kNone && i - at > 1 && std::memcmp(in + at, in + i, 4) == 0) {
            size_t length = 4;
            while (i + length < size && in[at + length] == in[i + length])
                ++length;
            repeated += length;
            i += length;
        } else {
            ++i;
        }
    }
    return size ? double(repeated) / double(size) : 0;
}

// Compresses bytes of input with zlib, primed with the history bytes before it, into into. The bytes
// written, 0 when they did not fit room; none when zlib failed.
std::optional<size_t> compressZlib(Workspace& w, const uint8_t* input, size_t bytes, size_t history, bool finish,
                                   uint8_t* into, size_t room, int level = kMatchLevel, int strategy = Z_FILTERED)
{
    z_stream& z = w.z;
    if (!w.zReady) {
        if (deflateInit2(&z, kMatchLevel, Z_DEFLATED, -kWindowBits, 8, Z_FILTERED) != Z_OK)
            return std::nullopt;
        w.zReady = true;
    }
    if (deflateReset(&z) != Z_OK || deflateParams(&z, level, strategy) != Z_OK)
        return std::nullopt;
    if (history > 0 && deflateSetDictionary(&z, input - history, uInt(history)) != Z_OK)
        return std::nullopt;
    z.next_in = input;
    z.avail_in = uInt(bytes);
    z.next_out = into;
    z.avail_out = uInt(room);
    const int status = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush is complete only when it left output space unused.
    const bool complete = finish ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    return complete ? room - z.avail_out : 0;
}

// Keeps in out whichever is smaller: the written bytes there or the band compressed with zlib's
// matches. The bytes in out, 0 when neither fitted; none when zlib failed.
std::optional<size_t> tryMatches(Workspace& w, const uint8_t* input, size_t bytes, size_t history, bool last,
                                 uint8_t* out, size_t room, size_t written)
{
    uint8_t* matches = w.kept.get(room);
    const std::optional<size_t> matched = compressZlib(w, input, bytes, history, last, matches, room);
    if (!matched)
        return std::nullopt;
    if (*matched > 0 && (written == 0 || *matched < written)) {
        std::memcpy(out, matches, *matched);
        return *matched;
    }
    return written;
}

// A band compressed as our runs, and with zlib's matches too where samples across it show that it
// repeats: noise defeats runs. The bytes written to out, as compressZlib.
std::optional<size_t> compressRuns(Workspace& w, const uint8_t* input, size_t bytes, size_t history, bool last,
                                   uint8_t* out, size_t room)
{
    const size_t written = png::deflateRuns(input, bytes, last, out, room, w.symbols);
    bool matchesPay = written == 0;
    if (!matchesPay && double(written) > kNoisyRatio * double(bytes)) {
        const size_t piece = std::min(kSampleBytes, bytes / kSamples);
        double share = 0;
        for (size_t i = 0; i < kSamples && piece > 0; ++i)
            share += repeatedShare(input + i * (bytes / kSamples), piece) / kSamples;
        matchesPay = share > kRepeatedShare;
    }
    return matchesPay ? tryMatches(w, input, bytes, history, last, out, room, written) : written;
}

// The coder our runs replaced, kept to measure them against: zlib's runs, then its matches where the
// runs left the band below a quarter of its size or matches beat them by 30% on a sample at its start.
std::optional<size_t> compressZlibAlone(Workspace& w, const uint8_t* input, size_t bytes, size_t history, bool last,
                                        uint8_t* out, size_t room)
{
    constexpr size_t kProbeBytes = 4 * 1024;
    constexpr double kProbeGain = 0.7;
    // Runs reach back one byte only; priming with more would only cost time.
    const size_t runsHistory = std::min<size_t>(history, 1);
    const std::optional<size_t> runs = compressZlib(w, input, bytes, runsHistory, last, out, room, 1, Z_RLE);
    if (!runs)
        return std::nullopt;
    bool matchesPay = *runs == 0 || double(*runs) < kNoisyRatio * double(bytes);
    if (!matchesPay) {
        const size_t sample = std::min(kProbeBytes, bytes);
        const bool finish = last && sample == bytes;
        const size_t sampleRoom = compressBound(uLong(sample)) + kSyncFlushBytes;
        uint8_t* probe = w.kept.get(sampleRoom);
        const std::optional<size_t> sampleRuns = compressZlib(w, input, sample, runsHistory, finish, probe, sampleRoom,
                                                              1, Z_RLE);
        const std::optional<size_t> sampleMatches = compressZlib(w, input, sample, history, finish, probe, sampleRoom);
        if (!sampleRuns || !sampleMatches)
            return std::nullopt;
        matchesPay = *sampleRuns == 0 || *sampleMatches == 0
                     || double(*sampleMatches) < kProbeGain * double(*sampleRuns);
    }
    return matchesPay ? tryMatches(w, input, bytes, history, last, out, room, *runs) : runs;
}

} // namespace

bool PngEncoder::State::compressBand(const Source& source, const Geometry& g, uint8_t* stream, Band& band,
                                     bool zlibBands)
{
    std::unique_ptr<Workspace> workspace = takeWorkspace();
    Workspace& w = *workspace;
    const int firstFiltered = band.firstRow - band.historyRows;
    const size_t historyBytes = size_t(band.historyRows) * g.lineBytes;
    const size_t bandBytes = size_t(band.endRow - band.firstRow) * g.lineBytes;
    uint8_t* filtered = w.filtered.get(historyBytes + bandBytes);
    filterRows(source, g.rowBytes, firstFiltered, band.endRow, filtered, w.rows.get(kFilterRows * g.rowBytes),
               zlibBands);
    const uint8_t* input = filtered + historyBytes;
    // Here on the band's thread it comes nearly free; afterwards it cost 1-3 ms on the calling thread.
    band.adler = libdeflate_adler32(1, input, bandBytes);

    const bool first = band.firstRow == 0;
    const bool last = band.endRow == g.height;
    uint8_t* out = stream + band.slot + (first ? 2 : 0);
    const size_t room = band.capacity - (first ? 2 : 0) - (last ? 4 : 0);
    const size_t history = std::min(kWindowBytes, historyBytes);
    const std::optional<size_t> written = zlibBands ? compressZlibAlone(w, input, bandBytes, history, last, out, room)
                                                    : compressRuns(w, input, bandBytes, history, last, out, room);
    giveBack(std::move(workspace));
    if (!written || *written == 0)
        return false;
    band.written = *written + (first ? 2 : 0);
    return true;
}

bool PngEncoder::State::compressWhole(const Source& source, const Geometry& g, uint8_t* stream, Band& band)
{
    uint8_t* raw = whole.get(g.rawBytes);
    std::unique_ptr<Workspace> workspace = takeWorkspace();
    filterRows(source, g.rowBytes, 0, g.height, raw, workspace->rows.get(kFilterRows * g.rowBytes));
    giveBack(std::move(workspace));
    band.written = libdeflate_zlib_compress(compressor.get(), raw, g.rawBytes, stream + band.slot, band.capacity);
    return band.written > 0;
}

QByteArray PngEncoder::State::encode(const QImage& image, double dotsPerInch, int bandCount, bool zlibBands)
{
    if (image.isNull())
        return {};

    try {
        const Source source = sourceOf(image);
        if (source.image.isNull())
            return {};
        const std::optional<Geometry> geometry = geometryOf(source);
        if (!geometry)
            return {};
        const Geometry& g = *geometry;
        const int bandRows = bandRowsFor(g, bandCount);

        std::vector<Band> bands;
        size_t end = 0;
        if (bandRows == 0) {
            if (!compressor)
                compressor.reset(libdeflate_alloc_compressor(kCompressionLevel));
            if (!compressor)
                return {};
            const size_t capacity = libdeflate_zlib_compress_bound(compressor.get(), g.rawBytes);
            bands.push_back({0, g.height, 0, 0, capacity});
            end = capacity;
        } else {
            bands = bandsOf(g, bandRows, end);
        }
        uint8_t* const stream = this->bands.get(end);
        const bool compressed = bandRows == 0 ? compressWhole(source, g, stream, bands.front())
                                              : compressBands(source, g, stream, bands, zlibBands);
        if (!compressed)
            return {};
        return write(g, dotsPerInch, stream, bands);
    } catch (const std::exception&) {
        // Out of memory.
        return {};
    }
}

// The bands compressed on the pool, joined into one zlib stream.
bool PngEncoder::State::compressBands(const Source& source, const Geometry& g, uint8_t* stream,
                                      std::vector<Band>& bands, bool zlibBands)
{
    std::atomic<bool> failed = false;
    QtConcurrent::blockingMap(workers(), bands, [&](Band& band) {
        try {
            if (!failed && !compressBand(source, g, stream, band, zlibBands))
                failed = true;
        } catch (const std::exception&) {
            failed = true; // out of memory
        }
    });
    if (failed)
        return false;
    stream[0] = 0x78; // deflate with a 32 KiB window
    stream[1] = 0x5e; // FLEVEL 1, as zlib writes for level 5, and the check bits
    uint32_t adler = 1;
    for (const Band& band : bands)
        adler = uint32_t(adler32_combine(adler, band.adler, z_off_t(size_t(band.endRow - band.firstRow) * g.lineBytes)));
    Band& lastBand = bands.back();
    putBe32(stream + lastBand.slot + lastBand.written, adler);
    lastBand.written += 4;
    return true;
}

// The signature, the header, the resolution and the bands' IDAT chunks.
QByteArray PngEncoder::State::write(const Geometry& g, double dotsPerInch, const uint8_t* stream,
                                    std::vector<Band>& bands)
{
    const double ppm = std::round(dotsPerInch / 0.0254);
    const bool phys = std::isfinite(ppm) && ppm > 0 && ppm <= double(std::numeric_limits<int32_t>::max());
    size_t total = 8 + 25 + (phys ? 21 : 0); // signature, IHDR, pHYs
    for (Band& band : bands) {
        band.out = total;
        total += band.written + 12 * idatChunks(band.written);
    }
    total += 12; // IEND
    if (total > size_t(std::numeric_limits<qsizetype>::max()) / 2)
        return {};

    QByteArray png;
    uint8_t* const out = output(qsizetype(total), png);
    std::memcpy(out, "\x89PNG\r\n\x1a\n", 8);
    uint8_t ihdr[13];
    putBe32(ihdr, uint32_t(g.width));
    putBe32(ihdr + 4, uint32_t(g.height));
    ihdr[8] = 8;                        // bit depth
    ihdr[9] = g.bpp == 4 ? 6 : 2;       // colour type: RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    uint8_t* at = putChunk(out + 8, "IHDR", ihdr, sizeof ihdr);
    if (phys) {
        uint8_t chunk[9];
        putBe32(chunk, uint32_t(ppm));
        putBe32(chunk + 4, uint32_t(ppm));
        chunk[8] = 1; // metre
        putChunk(at, "pHYs", chunk, sizeof chunk);
    }
    // Copying into the output touches its fresh pages, which costs more than the copy: on the pool too.
    auto writeIdats = [&](const Band& band) {
        uint8_t* into = out + band.out;
        for (size_t offset = 0; offset < band.written; offset += kMaxIdatBytes)
            into = putChunk(into, "IDAT", stream + band.slot + offset, std::min(kMaxIdatBytes, band.written - offset));
    };
    if (bands.size() == 1)
        writeIdats(bands.front());
    else
        QtConcurrent::blockingMap(workers(), bands, writeIdats);
    putChunk(out + total - 12, "IEND", nullptr, 0);
    return png;
}

PngEncoder::PngEncoder() : state_(std::make_unique<State>()) {}

PngEncoder::~PngEncoder() = default;

QByteArray PngEncoder::encode(const QImage& image, double dotsPerInch)
{
    return run(image, dotsPerInch, 0);
}

void PngEncoder::dropSpare()
{
    std::unique_lock lock(state_->busy, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    {
        std::lock_guard idle(state_->idleLock);
        state_->idle.clear();
    }
    state_->bands = Scratch();
    state_->whole = Scratch();
    state_->compressor.reset();
    // An array that the clipboard still holds stays with it.
    for (QByteArray& output : state_->outputs)
        output = QByteArray();
}

QByteArray PngEncoder::encodeInBands(const QImage& image, double dotsPerInch, int bands)
{
    return run(image, dotsPerInch, std::max(bands, 1));
}

QByteArray PngEncoder::encodeWithZlibBands(const QImage& image, double dotsPerInch)
{
    return run(image, dotsPerInch, 0, true);
}

QByteArray PngEncoder::run(const QImage& image, double dotsPerInch, int bands, bool zlibBands)
{
    std::unique_lock lock(state_->busy, std::try_to_lock);
    if (!lock.owns_lock()) {
        State own;
        return own.encode(image, dotsPerInch, bands, zlibBands);
    }
    return state_->encode(image, dotsPerInch, bands, zlibBands);
}

QByteArray encodePng(const QImage& image, double dotsPerInch)
{
    return PngEncoder().encode(image, dotsPerInch);
}

QByteArray encodePngBands(const QImage& image, double dotsPerInch, int bands)
{
    return PngEncoder().encodeInBands(image, dotsPerInch, bands);
}

} // namespace platform
