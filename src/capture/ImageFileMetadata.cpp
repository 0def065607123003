#include "capture/ImageFileMetadata.h"

#include "platform/HeifDecoder.h"

#include <cmath>
#include <cstring>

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
    Metadata result;
    const Bytes b(bytes);
    qint64 at = 8;
    for (;;) {
        if (at == b.size())
            break;
        const auto length = b.u32(at, true);
        if (!length || !b.has(at + 8, qint64(*length) + 4)) {
            result.complete = false;
            break;
        }
        const qint64 data = at + 8;
        if (b.matches(at + 4, "pHYs", 4) && *length == 9) {
            const auto perUnit = b.u32(data, true);
            if (b.u8(data + 8) == 1u && perUnit) // the unit is the metre
                result.dotsPerInch = *perUnit * 0.0254;
        } else if (b.matches(at + 4, "eXIf", 4)) {
            result.orientation = readTiffDirectory(b.sub(data, *length)).orientation;
        } else if (b.matches(at + 4, "IEND", 4)) {
            break;
        }
        at = data + *length + 4;
    }
    return result;
}

Metadata jpegMetadata(const QByteArray& bytes)
{
    Metadata result;
    result.complete = false;
    const Bytes b(bytes);
    std::optional<double> jfifDensity;
    std::optional<double> exifDensity;
    bool sawExif = false;
    qint64 at = 2;
    while (b.has(at, 2)) {
        if (b.data()[at] != 0xFF) {
            // Stray bytes between segments: decoders skip them, so do we.
            ++at;
            continue;
        }
        const quint32 marker = b.data()[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            result.complete = true;
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const auto length = b.u16(at + 2, true);
        if (!length || *length < 2 || !b.has(at + 2, *length))
            break;
        const qint64 payload = at + 4;
        const qint64 payloadSize = qint64(*length) - 2;
        if (marker == 0xE0 && b.matches(payload, "JFIF\0", 5) && payloadSize >= 12) {
            const quint32 units = b.data()[payload + 7];
            const double density = b.u16(payload + 8, true).value_or(0);
            if (units == 1)
                jfifDensity = density;
            else if (units == 2)
                jfifDensity = density * 2.54;
        } else if (marker == 0xE1 && !sawExif && b.matches(payload, "Exif\0\0", 6)) {
            sawExif = true;
            const Metadata exif = readTiffDirectory(b.sub(payload + 6, payloadSize - 6));
            result.orientation = exif.orientation;
            exifDensity = exif.dotsPerInch;
        }
        at += 2 + *length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            for (;;) {
                const void* found = b.has(at, 1) ? std::memchr(b.data() + at, 0xFF, size_t(b.size() - at)) : nullptr;
                if (!found) {
                    at = b.size();
                    break;
                }
                at = static_cast<const uchar*>(found) - b.data();
                if (!b.has(at, 2)) {
                    at = b.size();
                    break;
                }
                const quint32 next = b.data()[at + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at += 2;
                    continue;
                }
                if (next == 0xFF) {
                    ++at;
                    continue;
                }
                break;
            }
        }
    }
    result.dotsPerInch = jfifDensity ? jfifDensity : exifDensity;
    return result;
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
