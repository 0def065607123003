#include "capture/ImageFile.h"

#include "capture/ImageFileMetadata.h"
#include "platform/HeifDecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace capture::ImageFile {

namespace {

using imagefile::ContentType;

// Qt refuses images over 128 MB by default; our own pixel limit is the one that must hold, and a
// 16-bit picture at that limit decodes to 512 MB before it is reduced to 8 bits.
constexpr int readerAllocationLimitMegabytes = 1024;

bool exceedsLimit(qint64 width, qint64 height)
{
    return width * height > maxPixels;
}

double scaleFor(std::optional<double> dotsPerInch)
{
    const double density = dotsPerInch && std::isfinite(*dotsPerInch) ? *dotsPerInch : 72.0;
    return std::clamp(std::round(density / 72.0), 1.0, 3.0);
}

const char* qtFormat(ContentType type)
{
    switch (type) {
    case ContentType::png: return "png";
    case ContentType::jpeg: return "jpeg";
    case ContentType::tiff: return "tiff";
    case ContentType::webp: return "webp";
    case ContentType::heic: break;
    }
    return nullptr;
}

platform::Expected<Picture, Failure> openHeic(const QByteArray& bytes)
{
    bool tooLarge = false;
    auto read = platform::readHeic(bytes, [&](QSize stored) {
        tooLarge = exceedsLimit(stored.width(), stored.height());
        return stored.width() > 0 && stored.height() > 0 && !tooLarge;
    });
    if (!read || read->storedSize.width() <= 0 || read->storedSize.height() <= 0)
        return platform::unexpected(Failure::unreadable());
    if (tooLarge)
        return platform::unexpected(Failure::tooLarge(read->storedSize.width(), read->storedSize.height()));
    if (read->image.isNull())
        return platform::unexpected(Failure::unreadable());
    const imagefile::Metadata metadata = imagefile::heicMetadata(bytes, read->exif);
    auto upright = normalizeOrientation(read->image, metadata.orientation.value_or(1));
    if (!upright)
        return platform::unexpected(Failure::unreadable());
    return Picture{std::move(*upright), scaleFor(metadata.dotsPerInch)};
}

platform::Expected<Picture, Failure> openWithQt(const QByteArray& bytes, ContentType type)
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(readerAllocationLimitMegabytes); });

    imagefile::Metadata metadata;
    if (type == ContentType::png)
        metadata = imagefile::pngMetadata(bytes);
    else if (type == ContentType::jpeg)
        metadata = imagefile::jpegMetadata(bytes);
    else if (type == ContentType::tiff)
        metadata = imagefile::tiffMetadata(bytes);
    else if (type == ContentType::webp)
        metadata = imagefile::webpMetadata(bytes);

    // A chunk that claims more than the file holds makes libpng allocate that much while it only
    // measures the picture.
    if (type == ContentType::png && !metadata.complete)
        return platform::unexpected(Failure::unreadable());

    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return platform::unexpected(Failure::unreadable());
    QImageReader reader(&buffer, qtFormat(type));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);

    const QSize stored = reader.size();
    if (stored.width() <= 0 || stored.height() <= 0)
        return platform::unexpected(Failure::unreadable());
    if (exceedsLimit(stored.width(), stored.height()))
        return platform::unexpected(Failure::tooLarge(stored.width(), stored.height()));
    // JPEG has no checksums, and its decoder fills a cut-off file with grey rather than failing.
    if (!metadata.complete)
        return platform::unexpected(Failure::unreadable());

    const QImage image = reader.read();
    if (image.isNull() || image.size() != stored)
        return platform::unexpected(Failure::unreadable());

    const quint32 orientation = metadata.orientation.value_or(1);
    auto upright = normalizeOrientation(image, orientation);
    if (!upright)
        return platform::unexpected(Failure::unreadable());
    return Picture{std::move(*upright), scaleFor(metadata.dotsPerInch)};
}

} // namespace

QString Failure::description() const
{
    switch (kind) {
    case Kind::tooLarge:
        return QStringLiteral("At ") + QString::number(width) + QStringLiteral(" \u00d7 ") + QString::number(height)
               + QStringLiteral(" px this picture is too large to mark up.");
    case Kind::unreadable: break;
    }
    return QStringLiteral("Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.");
}

const QStringList& supportedTypes()
{
    static const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/heic"), QStringLiteral("image/tiff"),
                                   QStringLiteral("image/webp")};
    return types;
}

platform::Expected<Picture, Failure> open(const QByteArray& bytes)
{
    const auto type = imagefile::contentType(bytes);
    if (!type)
        return platform::unexpected(Failure::unreadable());
    if (*type == ContentType::heic)
        return openHeic(bytes);
    return openWithQt(bytes, *type);
}

std::optional<QImage> normalizeOrientation(const QImage& image, quint32 orientation)
{
    QImage bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    // Qt's colour spaces are all of the RGB model; grey, CMYK and unknown profiles come out invalid.
    if (!image.colorSpace().isValid())
        bitmap.setColorSpace(QColorSpace(QColorSpace::SRgb));

    // Top-left origin: 2 mirrors left-right, 3 turns 180°, 4 mirrors top-bottom, 6 turns a quarter
    // clockwise, 8 a quarter counter-clockwise, 5 and 7 mirror across a diagonal.
    const QTransform quarterClockwise = QTransform().rotate(90);
    QImage upright;
    switch (orientation) {
    case 2: upright = bitmap.mirrored(true, false); break;
    case 3: upright = bitmap.mirrored(true, true); break;
    case 4: upright = bitmap.mirrored(false, true); break;
    case 5: upright = bitmap.transformed(quarterClockwise).mirrored(true, false); break;
    case 6: upright = bitmap.transformed(quarterClockwise); break;
    case 7: upright = bitmap.transformed(quarterClockwise).mirrored(false, true); break;
    case 8: upright = bitmap.transformed(QTransform().rotate(270)); break;
    default: upright = std::move(bitmap); break;
    }
    if (upright.isNull() || upright.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    return upright;
}

} // namespace capture::ImageFile
