#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace platform {

// Whether the bytes are a HEIF file whose main brand is one of the HEVC still-image brands
// (heic, heix, heim, heis). AVIF, image sequences and other HEIF brands are not.
bool isHeic(const QByteArray& bytes);

struct HeicPicture {
    QSize storedSize; // of the primary image, before its rotation and mirroring
    QImage image;     // upright (the file's own rotation and mirroring applied); null when not decoded
    QByteArray exif;  // the primary image's first EXIF block as stored; empty when it has none
};

// Reads the primary image. accept sees the stored size first; only when it agrees is the image
// decoded. Decoding is strict: a damaged file gives no image rather than a partial one. Returns
// nothing when the file cannot be read up to its primary image's size.
std::optional<HeicPicture> readHeic(const QByteArray& bytes, const std::function<bool(QSize)>& accept);

} // namespace platform
