#include "capture/ImageFile.h"

#include "capture/ImageFileMetadata.h"
#include "platform/HeifDecoder.h"
#include "platform/JpegDecoder.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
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
    case ContentType::tiff: return "tiff";
    case ContentType::webp: return "webp";
    case ContentType::jpeg:
    case ContentType::heic: break;
    }
    return nullptr;
}

// The processor time of this thread, in seconds.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// How long one picture may take to decode, in processor time of its thread: a second, and time
// for its pixels that lets the largest picture decode on a slow machine. A file that needs more
// is built to hold the program, not to be looked at.
class DecodeBudget {
public:
    explicit DecodeBudget(const DecodeStop& stop) : stop_(stop), start_(threadSeconds()) {}
    void allowFor(QSize stored) { limit_ = 1.0 + 60e-9 * double(stored.width()) * double(stored.height()); }
    bool over() const { return (stop_ && stop_()) || threadSeconds() - start_ > limit_; }

private:
    const DecodeStop& stop_;
    double start_;
    double limit_ = 1.0;
};

// The file's bytes for Qt's readers, refused from the moment the decode's budget is spent.
class BudgetedBytes final : public QIODevice {
public:
    BudgetedBytes(const QByteArray& bytes, const DecodeBudget& budget) : bytes_(bytes), budget_(budget) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (budget_.over())
            return -1;
        const qint64 count = std::clamp<qint64>(bytes_.size() - pos(), 0, maxSize);
        std::memcpy(data, bytes_.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& bytes_;
    const DecodeBudget& budget_;
};

platform::Expected<Picture, Failure> uprightPicture(const QImage& image, const imagefile::Metadata& metadata)
{
    auto upright = normalizeOrientation(image, metadata.orientation.value_or(1));
    if (!upright)
        return platform::unexpected(Failure::unreadable());
    return Picture{std::move(*upright), scaleFor(metadata.dotsPerInch)};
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
    return uprightPicture(read->image, imagefile::heicMetadata(bytes, read->exif));
}

platform::Expected<Picture, Failure> openJpeg(const QByteArray& bytes, DecodeBudget& budget)
{
    const imagefile::Metadata metadata = imagefile::jpegMetadata(bytes);
    if (!metadata.bounded || !metadata.complete)
        return platform::unexpected(Failure::unreadable());
    bool tooLarge = false;
    const auto read = platform::readJpeg(
        bytes,
        [&](QSize stored) {
            tooLarge = exceedsLimit(stored.width(), stored.height());
            budget.allowFor(stored);
            return !tooLarge;
        },
        [&] { return budget.over(); });
    if (!read)
        return platform::unexpected(Failure::unreadable());
    if (tooLarge)
        return platform::unexpected(Failure::tooLarge(read->storedSize.width(), read->storedSize.height()));
    if (read->image.isNull())
        return platform::unexpected(Failure::unreadable());
    return uprightPicture(read->image, metadata);
}

platform::Expected<Picture, Failure> openWithQt(const QByteArray& bytes, ContentType type, DecodeBudget& budget)
{
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(readerAllocationLimitMegabytes); });

    imagefile::Metadata metadata;
    if (type == ContentType::png)
        metadata = imagefile::pngMetadata(bytes);
    else if (type == ContentType::tiff)
        metadata = imagefile::tiffMetadata(bytes);
    else if (type == ContentType::webp)
        metadata = imagefile::webpMetadata(bytes);

    // A chunk that claims more than the file holds makes libpng allocate that much while it only
    // measures the picture.
    if (!metadata.complete || !metadata.bounded)
        return platform::unexpected(Failure::unreadable());

    BudgetedBytes device(bytes, budget);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return platform::unexpected(Failure::unreadable());
    QImageReader reader(&device, qtFormat(type));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);

    const QSize stored = reader.size();
    if (stored.width() <= 0 || stored.height() <= 0)
        return platform::unexpected(Failure::unreadable());
    if (exceedsLimit(stored.width(), stored.height()))
        return platform::unexpected(Failure::tooLarge(stored.width(), stored.height()));
    budget.allowFor(stored);

    const QImage image = reader.read();
    if (image.isNull() || image.size() != stored || budget.over())
        return platform::unexpected(Failure::unreadable());
    return uprightPicture(image, metadata);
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

platform::Expected<Picture, Failure> open(const QByteArray& bytes, const DecodeStop& stop)
{
    const auto type = imagefile::contentType(bytes);
    if (!type)
        return platform::unexpected(Failure::unreadable());
    DecodeBudget budget(stop);
    if (*type == ContentType::heic)
        return openHeic(bytes);
    if (*type == ContentType::jpeg)
        return openJpeg(bytes, budget);
    return openWithQt(bytes, *type, budget);
}

bool mayRead(qint64 size, const std::function<qint64(qint64, char*, qint64)>& read)
{
    return imagefile::withinBounds(size, read);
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
    const QColorSpace colorSpace = bitmap.colorSpace();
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
    // A turn makes a new image, which starts without the picture's colour space.
    upright.setColorSpace(colorSpace);
    return upright;
}

} // namespace capture::ImageFile
