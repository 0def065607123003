#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace capture {

// An opened picture file, upright, as premultiplied 8-bit ARGB.
struct Picture {
    QImage image;
    double scale = 1; // pixels per point: 1, 2 or 3
};

// Turns a picture file's bytes into a Picture the markup editor can open.
namespace ImageFile {

// The stored picture may hold at most this many pixels; one at the limit takes 256 MB upright.
inline constexpr qint64 maxPixels = 64'000'000;
// A file larger than a picture at that limit stored without compression, at 16 bits a channel with
// alpha, with ample room for its metadata, is refused before it is read.
inline constexpr qint64 maxFileBytes = maxPixels * 8 + (64 << 20);

struct Failure {
    enum class Kind { tooLarge, unreadable };

    Kind kind = Kind::unreadable;
    int width = 0; // tooLarge only: the stored size, before any rotation
    int height = 0;

    static Failure tooLarge(int width, int height) { return {Kind::tooLarge, width, height}; }
    static Failure unreadable() { return {}; }

    QString description() const;
    bool operator==(const Failure&) const = default;
};

// The MIME types that open, in the order the open panel lists them: PNG, JPEG, HEIC, TIFF, WebP.
const QStringList& supportedTypes();

// Asked while a picture decodes: true stops it, and the picture is unreadable.
using DecodeStop = std::function<bool()>;

// Decides the type from the content, never from a name. Safe on any thread. A file whose structure
// goes past what any real picture needs, or whose decode takes longer than its size warrants, is
// unreadable; so is one whose decode is stopped.
platform::Expected<Picture, Failure> open(const QByteArray& bytes, const DecodeStop& stop = {});

// Whether a file of this size, read in pieces, may be read whole for open(): false when its
// structure alone already makes it unreadable, so that such a file is never held in memory.
bool mayRead(qint64 size, const std::function<qint64(qint64 offset, char* into, qint64 count)>& read);

// The picture redrawn upright for an EXIF orientation (1 to 8; anything else counts as 1), in
// premultiplied ARGB. Keeps an RGB colour space and gives every other picture sRGB. Nothing when
// no bitmap could be made.
std::optional<QImage> normalizeOrientation(const QImage& image, quint32 orientation);

} // namespace ImageFile

} // namespace capture
