#pragma once

// What the picture reader needs from a file beyond its pixels, read from the raw bytes: its type,
// EXIF orientation, density, and whether its structure is one a decoder may be given. Every read is
// bounded by the bytes given; damaged structures give no value rather than a guess.

#include <QByteArray>

#include <functional>
#include <optional>

namespace capture::imagefile {

enum class ContentType { png, jpeg, heic, tiff, webp };

std::optional<ContentType> contentType(const QByteArray& bytes);

struct Metadata {
    std::optional<quint32> orientation; // as stored, unchecked
    std::optional<double> dotsPerInch;  // horizontal
    // PNG: no chunk claims more bytes than the file holds (a decoder would allocate what it claims
    // before finding out). JPEG: the file ends with its end marker or in a scan's data (whether
    // that scan is whole only its decoder can tell), never in a segment or right after one.
    bool complete = true;
    // JPEG and PNG: the structure stays within what a real picture needs (the count and size of its
    // segments or chunks, its scans, no more image data than its pixels can fill), so that no
    // decoder spends minutes or gigabytes on it.
    bool bounded = true;
};

// JPEG: at most this many segments besides the scans, holding at most this many bytes together (an
// ICC profile takes up to 255 segments, extended XMP a few hundred), and at most this many scans
// (libjpeg-turbo's own tools stop at the same number; encoders write about ten).
inline constexpr int maxJpegSegments = 8192;
inline constexpr qint64 maxJpegSegmentBytes = 64 << 20;
inline constexpr int maxJpegScans = 500;
// PNG: chunks, and the bytes of the chunks that are not image data.
inline constexpr int maxPngChunks = 1 << 20;
inline constexpr qint64 maxPngMetadataBytes = 64 << 20;

// Reads up to count bytes at offset; how many it read, fewer at the end, -1 on a failure.
using ReadAt = std::function<qint64(qint64 offset, char* into, qint64 count)>;

// The bounds above, checked on a file of this size read in pieces, before the whole of it is read.
bool withinBounds(qint64 size, const ReadAt& read);

Metadata pngMetadata(const QByteArray& bytes);
Metadata jpegMetadata(const QByteArray& bytes);
Metadata tiffMetadata(const QByteArray& bytes);
// From the EXIF chunk of an extended WebP file.
Metadata webpMetadata(const QByteArray& bytes);
// From the primary image's EXIF block as libheif hands it over (a 4-byte offset, then the data).
// No orientation when the file's own boxes turn or mirror the picture: libheif applies those, and
// the EXIF value beside them only repeats them.
Metadata heicMetadata(const QByteArray& file, const QByteArray& exif);

} // namespace capture::imagefile
