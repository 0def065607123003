#include "capture/ImageFileMetadata.h"

#include "platform/HeifDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace capture::imagefile {

namespace {

// A bounded view of bytes; every read checks its range and reports failure instead.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size) : data_(data), size_(size) {}
    explicit Bytes(const QByteArray& bytes)
        : data_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size())
    {
    }

    qint64 size() const { return size_; }
    const uchar* data() const { return data_; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= size_ && count <= size_ - at; }
    bool matches(qint64 at, const char* text, qint64 count) const
    {
        return has(at, count) && std::memcmp(data_ + at, text, static_cast<size_t>(count)) == 0;
    }
    std::optional<quint32> u8(qint64 at) const
    {
        if (!has(at, 1))
            return std::nullopt;
        return data_[at];
    }
    std::optional<quint32> u16(qint64 at, bool bigEndian) const
    {
        if (!has(at, 2))
            return std::nullopt;
        const quint32 a = data_[at], b = data_[at + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    }
    std::optional<quint32> u32(qint64 at, bool bigEndian) const
    {
        if (!has(at, 4))
            return std::nullopt;
        const quint32 a = data_[at], b = data_[at + 1], c = data_[at + 2], d = data_[at + 3];
        return bigEndian ? (a << 24 | b << 16 | c << 8 | d) : (d << 24 | c << 16 | b << 8 | a);
    }
    Bytes sub(qint64 at, qint64 count) const { return has(at, count) ? Bytes(data_ + at, count) : Bytes(nullptr, 0); }

private:
    const uchar* data_;
    qint64 size_;
};

enum : quint32 {
    tagOrientation = 0x0112,
    tagXResolution = 0x011A,
    tagResolutionUnit = 0x0128,
    typeShort = 3,
    typeLong = 4,
    typeRational = 5,
    unitNone = 1,
    unitInch = 2,
    unitCentimetre = 3,
};

// The first image directory of a TIFF structure (a TIFF file, or the EXIF block of a JPEG or PNG).
Metadata readTiffDirectory(const Bytes& tiff)
{
    Metadata result;
    bool big;
    if (tiff.matches(0, "MM\0*", 4))
        big = true;
    else if (tiff.matches(0, "II*\0", 4))
        big = false;
    else
        return result;
    const auto directory = tiff.u32(4, big);
    if (!directory)
        return result;
    const qint64 start = *directory;
    const auto count = tiff.u16(start, big);
    if (!count)
        return result;

    std::optional<double> resolution;
    quint32 unit = unitInch;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 entry = start + 2 + qint64(i) * 12;
        const auto tag = tiff.u16(entry, big);
        const auto type = tiff.u16(entry + 2, big);
        const auto values = tiff.u32(entry + 4, big);
        if (!tag || !type || !values)
            break;
        const bool single = *values == 1;
        if (*tag == tagOrientation && single) {
            if (*type == typeShort)
                result.orientation = tiff.u16(entry + 8, big);
            else if (*type == typeLong)
                result.orientation = tiff.u32(entry + 8, big);
        } else if (*tag == tagResolutionUnit && single && *type == typeShort) {
            unit = tiff.u16(entry + 8, big).value_or(unitInch);
        } else if (*tag == tagXResolution && single && *type == typeRational) {
            const auto offset = tiff.u32(entry + 8, big);
            if (!offset)
                continue;
            const auto numerator = tiff.u32(*offset, big);
            const auto denominator = tiff.u32(qint64(*offset) + 4, big);
            if (numerator && denominator && *denominator != 0)
                resolution = double(*numerator) / double(*denominator);
        }
    }
    if (resolution) {
        if (unit == unitInch)
            result.dotsPerInch = resolution;
        else if (unit == unitCentimetre)
            result.dotsPerInch = *resolution * 2.54;
    }
    return result;
}

// A file read through a window of a few KB (or a buffer held whole), for the walks over segments
// and chunks that must not need the whole file at once. Every read checks its range.
class Source {
public:
    explicit Source(const QByteArray& bytes)
        : data_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size())
    {
    }
    Source(qint64 size, const ReadAt& read) : size_(size), read_(&read) {}

    qint64 size() const { return size_; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= size_ && count <= size_ - at; }
    // count bytes at `at`, valid until the next call; null when they are not all there.
    const uchar* view(qint64 at, qint64 count)
    {
        if (!has(at, count))
            return nullptr;
        if (data_)
            return data_ + at;
        if (at < windowAt_ || at + count > windowAt_ + qint64(window_.size())) {
            const qint64 want = std::min(size_ - at, std::max<qint64>(count, windowBytes));
            window_.resize(size_t(want));
            const qint64 got = (*read_)(at, reinterpret_cast<char*>(window_.data()), want);
            window_.resize(size_t(std::max<qint64>(got, 0)));
            windowAt_ = at;
            if (got < count)
                return nullptr;
        }
        return window_.data() + (at - windowAt_);
    }
    bool matches(qint64 at, const char* text, qint64 count)
    {
        const uchar* bytes = view(at, count);
        return bytes && std::memcmp(bytes, text, size_t(count)) == 0;
    }
    std::optional<quint32> u8(qint64 at)
    {
        const uchar* b = view(at, 1);
        return b ? std::optional<quint32>(b[0]) : std::nullopt;
    }
    std::optional<quint32> u16(qint64 at)
    {
        const uchar* b = view(at, 2);
        return b ? std::optional<quint32>(quint32(b[0]) << 8 | b[1]) : std::nullopt;
    }
    std::optional<quint32> u32(qint64 at)
    {
        const uchar* b = view(at, 4);
        return b ? std::optional<quint32>(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3])
                 : std::nullopt;
    }
    // At most `limit` bytes at `at`, as far as they are there.
    QByteArray copy(qint64 at, qint64 count, qint64 limit)
    {
        count = std::min({count, limit, std::max<qint64>(size_ - at, 0)});
        const uchar* bytes = view(at, count);
        return bytes ? QByteArray(reinterpret_cast<const char*>(bytes), count) : QByteArray();
    }
    // The first 0xFF at or after `at`; size() when there is none.
    qint64 nextFF(qint64 at)
    {
        while (has(at, 1)) {
            const qint64 count = data_ ? size_ - at : std::min<qint64>(size_ - at, windowBytes);
            const uchar* bytes = view(at, count);
            if (!bytes)
                return size_;
            if (const void* found = std::memchr(bytes, 0xFF, size_t(count)))
                return at + (static_cast<const uchar*>(found) - bytes);
            at += count;
        }
        return size_;
    }

private:
    static constexpr qint64 windowBytes = 64 * 1024;
    const uchar* data_ = nullptr;
    qint64 size_ = 0;
    const ReadAt* read_ = nullptr;
    std::vector<uchar> window_;
    qint64 windowAt_ = 0;
};

// EXIF blocks hold at most 64 KB in a JPEG; a PNG's eXIf chunk is read as far as this.
constexpr qint64 maxExifBytes = 1 << 20;

// The bytes a PNG's image data inflates to, from its header; none when the header makes no sense.
std::optional<qint64> pngImageBytes(Source& b)
{
    const auto width = b.u32(16), height = b.u32(20), depth = b.u8(24), colour = b.u8(25), interlace = b.u8(28);
    if (!width || !height || !depth || !colour || !interlace || !b.matches(12, "IHDR", 4))
        return std::nullopt;
    int channels = 0;
    switch (*colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
    }
    const qint64 bits = qint64(channels) * *depth;
    const auto rows = [&](qint64 columns, qint64 count) {
        return columns > 0 && count > 0 ? count * (1 + (columns * bits + 7) / 8) : 0;
    };
    // The format's sides stop at 2^31 - 1. Over 2^40 pixels a picture is far past what the reader
    // decodes (it is refused by its size), and the sums below would overflow.
    const qint64 w = *width, h = *height;
    if (w > 0x7fffffff || h > 0x7fffffff || w * h > qint64(1) << 40)
        return std::nullopt;
    if (*interlace == 0)
        return rows(w, h);
    // Adam7: each pass is a picture of its own, every row with its filter byte.
    static constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 total = 0;
    for (const auto& p : passes)
        total += rows((w - p[0] + p[2] - 1) / p[2], (h - p[1] + p[3] - 1) / p[3]);
    return total;
}

Metadata walkPng(Source& b)
{
    Metadata result;
    const std::optional<qint64> imageBytes = pngImageBytes(b);
    // Deflate never needs more than an eighth over its input (fixed codes of 9 bits a byte), and a
    // few bytes a block: image data beyond that cannot belong to the picture.
    // None (a header that makes no sense) leaves the decoder to refuse the file.
    const qint64 maxImageData = imageBytes ? *imageBytes + *imageBytes / 8 + (64 << 10) : -1;
    qint64 imageData = 0, metadataBytes = 0;
    int chunks = 0;
    qint64 at = 8;
    for (;;) {
        if (at == b.size())
            break;
        const auto length = b.u32(at);
        if (!length || !b.has(at + 8, qint64(*length) + 4)) {
            result.complete = false;
            break;
        }
        const qint64 data = at + 8;
        if (++chunks > maxPngChunks) {
            result.bounded = false;
            break;
        }
        if (b.matches(at + 4, "IDAT", 4)) {
            imageData += *length;
            if (maxImageData >= 0 && imageData > maxImageData) {
                result.bounded = false;
                break;
            }
        } else if ((metadataBytes += *length) > maxPngMetadataBytes) {
            result.bounded = false;
            break;
        }
        if (b.matches(at + 4, "pHYs", 4) && *length == 9) {
            const auto perUnit = b.u32(data);
            if (b.u8(data + 8) == 1u && perUnit) // the unit is the metre
                result.dotsPerInch = *perUnit * 0.0254;
        } else if (b.matches(at + 4, "eXIf", 4)) {
            result.orientation = readTiffDirectory(Bytes(b.copy(data, *length, maxExifBytes))).orientation;
        } else if (b.matches(at + 4, "IEND", 4)) {
            break;
        }
        at = data + *length + 4;
    }
    return result;
}

Metadata walkJpeg(Source& b)
{
    Metadata result;
    std::optional<double> jfifDensity;
    std::optional<double> exifDensity;
    bool sawExif = false;
    int segments = 0, scans = 0;
    qint64 segmentBytes = 0;
    // A file may lack its end marker, and no more: it ends in a scan's data, never in a segment
    // or right after one.
    bool afterScan = false;
    qint64 at = 2;
    while (const uchar* pair = b.view(at, 2)) {
        if (pair[0] != 0xFF) {
            // Stray bytes between segments: decoders skip them, so do we.
            at = b.nextFF(at);
            continue;
        }
        const quint32 marker = pair[1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            afterScan = true;
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        afterScan = false;
        const auto length = b.u16(at + 2);
        if (!length || *length < 2 || !b.has(at + 2, *length))
            break;
        if (marker == 0xDA ? ++scans > maxJpegScans
                           : ++segments > maxJpegSegments || (segmentBytes += *length) > maxJpegSegmentBytes) {
            result.bounded = false;
            break;
        }
        const qint64 payload = at + 4;
        const qint64 payloadSize = qint64(*length) - 2;
        if (marker == 0xE0 && payloadSize >= 12 && b.matches(payload, "JFIF\0", 5)) {
            const quint32 units = *b.u8(payload + 7);
            const double density = b.u16(payload + 8).value_or(0);
            if (units == 1)
                jfifDensity = density;
            else if (units == 2)
                jfifDensity = density * 2.54;
        } else if (marker == 0xE1 && !sawExif && b.matches(payload, "Exif\0\0", 6)) {
            sawExif = true;
            const Metadata exif = readTiffDirectory(Bytes(b.copy(payload + 6, payloadSize - 6, maxExifBytes)));
            result.orientation = exif.orientation;
            exifDensity = exif.dotsPerInch;
        }
        at += 2 + *length;
        if (marker == 0xDA) {
            afterScan = true;
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            for (;;) {
                at = b.nextFF(at);
                const auto next = b.u8(at + 1);
                if (!next) {
                    at = b.size();
                    break;
                }
                if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) {
                    at += 2;
                    continue;
                }
                if (*next == 0xFF) {
                    ++at;
                    continue;
                }
                break;
            }
        }
    }
    result.complete = afterScan;
    result.dotsPerInch = jfifDensity ? jfifDensity : exifDensity;
    return result;
}

// The body of the first box of this type among the boxes from `at` to `end` (ISO base media file
// format: a 32-bit size, the type, a 64-bit size when the first is 1, to the end when it is 0).
std::optional<std::pair<qint64, qint64>> findBox(const Bytes& b, qint64 at, qint64 end, const char* type)
{
    while (at < end) {
        const auto size32 = b.u32(at, true);
        if (!size32 || !b.has(at, 8))
            return std::nullopt;
        qint64 header = 8, size = *size32;
        if (*size32 == 1) {
            const auto high = b.u32(at + 8, true), low = b.u32(at + 12, true);
            if (!high || !low || *high != 0)
                return std::nullopt;
            header = 16;
            size = *low;
        } else if (*size32 == 0) {
            size = end - at;
        }
        if (size < header || size > end - at)
            return std::nullopt;
        if (b.matches(at + 4, type, 4))
            return std::pair(at + header, at + size);
        at += size;
    }
    return std::nullopt;
}

// Whether the file's item properties hold a rotation (irot) or a mirror (imir).
bool turnsOrMirrors(const Bytes& file)
{
    const auto meta = findBox(file, 0, file.size(), "meta");
    if (!meta)
        return false;
    // meta is a full box: its version and flags come first.
    const auto properties = findBox(file, meta->first + 4, meta->second, "iprp");
    const auto container = properties ? findBox(file, properties->first, properties->second, "ipco") : std::nullopt;
    return container
           && (findBox(file, container->first, container->second, "irot")
               || findBox(file, container->first, container->second, "imir"));
}

} // namespace

std::optional<ContentType> contentType(const QByteArray& bytes)
{
    const Bytes b(bytes);
    if (b.matches(0, "\x89PNG\r\n\x1a\n", 8))
        return ContentType::png;
    if (b.matches(0, "\xff\xd8\xff", 3))
        return ContentType::jpeg;
    if (b.matches(0, "MM\0*", 4) || b.matches(0, "II*\0", 4))
        return ContentType::tiff;
    if (b.matches(0, "RIFF", 4) && b.matches(8, "WEBP", 4))
        return ContentType::webp;
    if (platform::isHeic(bytes))
        return ContentType::heic;
    return std::nullopt;
}

Metadata pngMetadata(const QByteArray& bytes)
{
    Source source(bytes);
    return walkPng(source);
}

Metadata jpegMetadata(const QByteArray& bytes)
{
    Source source(bytes);
    return walkJpeg(source);
}

bool withinBounds(qint64 size, const ReadAt& read)
{
    Source source(size, read);
    const auto type = contentType(source.copy(0, 16, 16));
    if (type == ContentType::png)
        return walkPng(source).bounded;
    if (type == ContentType::jpeg)
        return walkJpeg(source).bounded;
    return true;
}

Metadata tiffMetadata(const QByteArray& bytes)
{
    return readTiffDirectory(Bytes(bytes));
}

Metadata webpMetadata(const QByteArray& bytes)
{
    const Bytes b(bytes);
    // RIFF chunks after the 12-byte header, each padded to an even length.
    for (qint64 at = 12; b.has(at, 8);) {
        const auto length = b.u32(at + 4, false);
        if (!length || !b.has(at + 8, *length))
            break;
        if (b.matches(at, "EXIF", 4)) {
            // Some writers keep JPEG's "Exif\0\0" in front of the TIFF structure.
            const qint64 prefix = b.matches(at + 8, "Exif\0\0", 6) ? 6 : 0;
            return readTiffDirectory(b.sub(at + 8 + prefix, qint64(*length) - prefix));
        }
        at += 8 + qint64(*length) + (*length & 1);
    }
    return {};
}

Metadata heicMetadata(const QByteArray& file, const QByteArray& exif)
{
    const Bytes block(exif);
    const auto offset = block.u32(0, true);
    Metadata result = offset ? readTiffDirectory(block.sub(4 + qint64(*offset), block.size() - 4 - qint64(*offset)))
                             : Metadata{};
    if (turnsOrMirrors(Bytes(file)))
        result.orientation.reset();
    return result;
}

} // namespace capture::imagefile
