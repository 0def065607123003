#pragma once

// What the picture reader needs from a file beyond its pixels, read from the raw bytes: its type,
// EXIF orientation, density and, for JPEG, whether the file is complete. Every read is bounded by
// the bytes given; damaged structures give no value rather than a guess.

#include <QByteArray>

#include <optional>

namespace capture::imagefile {

enum class ContentType { png, jpeg, heic, tiff, webp };

std::optional<ContentType> contentType(const QByteArray& bytes);

struct Metadata {
    std::optional<quint32> orientation; // as stored, unchecked
    std::optional<double> dotsPerInch;  // horizontal
    // JPEG: the stream reaches its end marker. PNG: no chunk claims more bytes than the file holds
    // (a decoder would allocate what it claims before finding out).
    bool complete = true;
};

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
