#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace platform {

struct JpegPicture {
    QSize storedSize; // as the frame header gives it, before any EXIF orientation
    QImage image;     // RGB32 with the file's ICC colour space; null when not decoded
};

// Reads a JPEG. accept sees the stored size first; only when it agrees is the image decoded.
// stop is asked between pieces of the work (each few KB of input and each row of blocks): true
// ends the decode with no image. Decoding is strict: a stream whose data runs out while a scan
// still needs it gives no image; a missing end marker alone is no fault. Nothing when the file
// cannot be read up to its frame header.
std::optional<JpegPicture> readJpeg(const QByteArray& bytes, const std::function<bool(QSize)>& accept,
                                    const std::function<bool()>& stop);

} // namespace platform
