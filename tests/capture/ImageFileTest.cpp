// Opening picture files, over files the tests generate in every format.

#include "capture/ImageFile.h"
#include "support/BuildPaths.h"
#include "support/DecodeBombs.h"
#include "support/NearColor.h"

#include "platform/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <ctime>

#include <libheif/heif.h>

namespace {

using capture::Picture;
using Failure = capture::ImageFile::Failure;
namespace ImageFile = capture::ImageFile;
using testsupport::nearColor;

// Written out here in full so that a change to the text a user reads fails a test.
const QString unreadableText = QStringLiteral("Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.");

// Four quadrants in colours far apart, so that every turn and mirror shows.
const QRgb A = qRgb(220, 30, 30), B = qRgb(30, 200, 30), C = qRgb(30, 30, 220), D = qRgb(230, 230, 40);

// The sides differ by default, so a quarter turn shows in the picture's size as well as in its
// colours. RGB32 has no transparency, which leaves nothing for JPEG to lose.
QImage quadrants(int width = 64, int height = 32)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, y < height / 2 ? (x < width / 2 ? A : B) : (x < width / 2 ? C : D));
    return image;
}

// A failed write is reported but does not end the test, since a function that returns a value
// cannot use ASSERT. The caller then goes on with whatever bytes were written.
QByteArray encode(const QImage& image, const char* format, int quality = 100)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// Called by libheif with the finished file's data. It appends instead of assigning, so data that
// comes in several pieces stays in order; userdata is the byte array handed to heif_context_write.
heif_error collect(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A TIFF structure (big-endian) with an orientation and, when given, a horizontal density in
// inches: the EXIF block of JPEG, WebP and HEIC files.
QByteArray exifTiff(quint16 orientation, quint32 dotsPerInch = 0)
{
    // Both helpers write the high byte first, to match the "MM" header. The value is masked to its
    // low 16 bits, which lets be32 pass the upper half and then the lower one.
    const auto be16 = [](QByteArray& out, quint32 v) { out += char(v >> 8 & 0xFF), out += char(v & 0xFF); };
    const auto be32 = [&](QByteArray& out, quint32 v) { be16(out, v >> 16), be16(out, v & 0xFFFF); };
    const quint16 entries = dotsPerInch ? 3 : 1;
    // The length is given because the header contains a zero byte, at which the text would
    // otherwise end.
    QByteArray tiff("MM\0*", 4);
    // The directory follows at once, 8 bytes from the start of the structure.
    be32(tiff, 8);
    be16(tiff, entries);
    // An entry is 12 bytes: tag, type, count and a four-byte value. A 16-bit value sits in the
    // first two bytes of its field, so two zero bytes fill it up.
    be16(tiff, 0x0112), be16(tiff, 3), be32(tiff, 1), be16(tiff, orientation), be16(tiff, 0); // Orientation
    if (dotsPerInch) {
        // A fraction does not fit in the entry, which holds its offset instead. With three entries
        // that is 8 + 2 + 36 + 4 = 50, the first byte after the directory and its closing zero.
        be16(tiff, 0x011A), be16(tiff, 5), be32(tiff, 1), be32(tiff, 8 + 2 + 12 * entries + 4); // XResolution
        be16(tiff, 0x0128), be16(tiff, 3), be32(tiff, 1), be16(tiff, 2), be16(tiff, 0);         // inches
    }
    be32(tiff, 0); // no next directory
    // The fraction itself, the density over 1. It has to come directly after the directory's end,
    // where the entry's offset points.
    if (dotsPerInch)
        be32(tiff, dotsPerInch), be32(tiff, 1);
    return tiff;
}

// The orientation goes into the container and the EXIF block beside the picture, and neither
// changes the stored pixels. This lets a test give one, the other or both.
QByteArray encodeHeic(const QImage& source, heif_orientation orientation = heif_orientation_normal,
                      const QByteArray& exif = {})
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because libheif may make its rows longer than the three bytes per pixel
    // that are used.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width() * 3));
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    heif_image_handle* handle = nullptr;
    // Encoding comes before the EXIF block, which is attached to the handle made here, and both
    // come before the file is written.
    heif_context_encode_image(context, image, encoder, options, &handle);
    if (!exif.isEmpty())
        heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size()));
    QByteArray bytes;
    heif_writer writer{1, &collect};
    heif_context_write(context, &writer, &bytes);
    // Each object allocated above is released by hand, after the bytes have been collected.
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// A JPEG with an EXIF block.
QByteArray jpegWithExif(const QImage& image, const QByteArray& tiff)
{
    const QByteArray jpeg = encode(image, "jpeg");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment's length counts its own two bytes but not the marker. An EXIF block with just an
    // orientation has 26 bytes, so the payload is 32 and the length 34.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    // The segment goes directly after the two bytes of the start marker, ahead of everything the
    // encoder wrote.
    return jpeg.left(2) + app1 + payload + jpeg.mid(2);
}

QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    return jpegWithExif(image, exifTiff(orientation));
}

// An extended WebP file: a VP8X header, the picture's own chunk, then an EXIF chunk (optionally with
// the "Exif\0\0" some writers keep).
QByteArray webpWithExif(const QImage& image, const QByteArray& tiff, bool prefixed = false)
{
    // WebP numbers have their low byte first, the reverse of the EXIF block they surround. The
    // byte count is a parameter because sizes take four bytes and the canvas sides three.
    const auto le = [](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i) & 0xFF);
    };
    const QByteArray simple = encode(image, "webp");
    QByteArray body("WEBP");
    body += "VP8X";
    // The header's content is 10 bytes: one of flags, three reserved, and three for each side.
    le(body, 10, 4);
    body += char(0x08); // EXIF present
    body += QByteArray(3, '\0');
    // Sides are stored less one, so a width of 64 is written as 63.
    le(body, quint32(image.width() - 1), 3);
    le(body, quint32(image.height() - 1), 3);
    // Skips the 12 bytes of the simple file's own RIFF header and keeps its picture chunk whole.
    body += simple.mid(12);
    const QByteArray exif = (prefixed ? QByteArray("Exif\0\0", 6) : QByteArray()) + tiff;
    body += "EXIF";
    le(body, quint32(exif.size()), 4);
    body += exif;
    // Chunks start at even positions. The filling byte is not counted in the chunk's size, written
    // above, but does count in the size of the whole file below.
    if (exif.size() % 2)
        body += '\0';
    QByteArray riff("RIFF");
    le(riff, quint32(body.size()), 4);
    return riff + body;
}

// The colours at the centres of the top-left, top-right, bottom-left and bottom-right quadrants.
void expectQuadrants(const QImage& image, std::array<QRgb, 4> expected, const std::string& what)
{
    const int w = image.width(), h = image.height();
    // The centres are as far as possible from the borders between colours, where lossy formats mix
    // them.
    const std::array<QPoint, 4> centres{QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                                        QPoint(3 * w / 4, 3 * h / 4)};
    for (int i = 0; i < 4; ++i) {
        const QRgb got = image.pixel(centres[i]);
        EXPECT_TRUE(nearColor(got, expected[i], 24))
            << what << " quadrant " << i << " is " << std::hex << got << " not " << expected[i];
    }
}

// Records a failure and hands back an empty picture, so the caller's loop goes on to its other
// cases. The text in what names the case in each message.
Picture opened(const QByteArray& bytes, const std::string& what)
{
    auto picture = ImageFile::open(bytes);
    EXPECT_TRUE(picture.hasValue()) << what << ": " << (picture ? "" : picture.error().description().toStdString());
    return picture ? picture.value() : Picture{};
}

void expectUnreadable(const QByteArray& bytes, const std::string& what)
{
    auto picture = ImageFile::open(bytes);
    // There is no error to read when the file opened, so the helper returns here. It ends only
    // itself, and the test that called it continues.
    ASSERT_FALSE(picture.hasValue()) << what;
    EXPECT_EQ(picture.error(), Failure::unreadable()) << what;
    EXPECT_EQ(picture.error().description(), unreadableText) << what;
}

// One generated file with the format's name for messages.
struct Sample {
    const char* name;
    QByteArray bytes;
};

// Each call encodes the same four quadrants again in the five supported formats, so a test may
// damage its copies freely.
std::vector<Sample> samples()
{
    const QImage image = quadrants();
    return {{"png", encode(image, "png")},
            {"jpeg", encode(image, "jpeg")},
            {"tiff", encode(image, "tiff")},
            {"webp", encode(image, "webp")},
            {"heic", encodeHeic(image)}};
}

TEST(ImageFile, EveryFormatOpensAsAnUprightPremultipliedPicture)
{
    for (const Sample& s : samples()) {
        const Picture picture = opened(s.bytes, s.name);
        EXPECT_EQ(picture.image.size(), QSize(64, 32)) << s.name;
        EXPECT_EQ(picture.image.format(), QImage::Format_ARGB32_Premultiplied) << s.name;
        EXPECT_EQ(picture.scale, 1.0) << s.name;
        expectQuadrants(picture.image, {A, B, C, D}, s.name);
    }
    // The comparison includes the order of the types.
    EXPECT_EQ(ImageFile::supportedTypes(),
              QStringList({QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/heic"),
                           QStringLiteral("image/tiff"), QStringLiteral("image/webp")}));
}

TEST(ImageFile, DensityGivesTheScale)
{
    const QImage image = quadrants(8, 8);
    // The scale is the density over 72, rounded and held between 1 and 3: 100 dpi is 1.39 and
    // gives 1, 108 is 1.5 and gives 2, and 300 is 4.17 but gives 3.
    struct Case {
        double dpi;
        double scale;
    };
    // 0 leaves the density out of the file.
    for (const Case& c :
         {Case{0, 1}, Case{72, 1}, Case{100, 1}, Case{108, 2}, Case{144, 2}, Case{216, 3}, Case{300, 3}}) {
        EXPECT_EQ(opened(platform::encodePng(image, c.dpi), "png").scale, c.scale) << c.dpi << " dpi";
    }
    QImage dense = image;
    // Qt keeps density as whole dots per metre. 144 dpi becomes 5669, which reads back as slightly
    // under 144, so the scale has to be rounded and not cut off.
    dense.setDotsPerMeterX(qRound(144 / 0.0254));
    dense.setDotsPerMeterY(qRound(144 / 0.0254));
    EXPECT_EQ(opened(encode(dense, "jpeg"), "jpeg").scale, 2.0);
    EXPECT_EQ(opened(encode(dense, "tiff"), "tiff").scale, 2.0);
}

TEST(ImageFile, OrientationsComeOutUpright)
{
    struct Case {
        quint16 orientation;
        bool turned;
        std::array<QRgb, 4> quadrants;
    };
    // Expected colours are listed top-left, top-right, bottom-left, bottom-right. Under
    // orientation 6 the picture turns a quarter clockwise, so C rises from the bottom-left to the
    // top-left and A moves to the top-right. Orientations 5 to 8 swap the sides.
    const std::vector<Case> cases{
        {0, false, {A, B, C, D}}, // out of range counts as 1
        {1, false, {A, B, C, D}}, {2, false, {B, A, D, C}}, {3, false, {D, C, B, A}},
        {4, false, {C, D, A, B}}, {5, true, {A, C, B, D}},  {6, true, {C, A, D, B}},
        {7, true, {D, B, C, A}},  {8, true, {B, D, A, C}},  {9, false, {A, B, C, D}},
    };
    for (const Case& c : cases) {
        const std::string what = "orientation " + std::to_string(c.orientation);
        const Picture picture = opened(jpegWithOrientation(quadrants(), c.orientation), what);
        EXPECT_EQ(picture.image.size(), c.turned ? QSize(32, 64) : QSize(64, 32)) << what;
        expectQuadrants(picture.image, c.quadrants, what);
    }

    // A camera's picture, stored on its side.
    EXPECT_EQ(opened(jpegWithOrientation(quadrants(4000, 3000), 6), "camera").image.size(), QSize(3000, 4000));
}

TEST(ImageFile, EveryTypeReadsItsOrientationAndDensity)
{
    const QImage image = quadrants();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool turned; // a quarter clockwise, as orientation 6 asks
        double scale;
    };
    const std::vector<Case> cases{
        {"jpeg, orientation 6", jpegWithExif(image, exifTiff(6)), true, 1},
        {"webp, orientation 6", webpWithExif(image, exifTiff(6)), true, 1},
        {"webp, orientation 6 after an Exif prefix", webpWithExif(image, exifTiff(6), true), true, 1},
        {"webp, 144 dpi", webpWithExif(image, exifTiff(1, 144)), false, 2},
        {"webp without EXIF", encode(image, "webp"), false, 1},
        {"heic, orientation 6 in its EXIF", encodeHeic(image, heif_orientation_normal, exifTiff(6)), true, 1},
        {"heic, 216 dpi", encodeHeic(image, heif_orientation_normal, exifTiff(1, 216)), false, 3},
        // As a phone writes it: the turn in the container and the same turn in the EXIF, made once.
        {"heic, turned by its container and its EXIF", encodeHeic(image, heif_orientation_rotate_90_cw, exifTiff(6)),
         true, 1},
        {"heic, turned by its container alone", encodeHeic(image, heif_orientation_rotate_90_cw), true, 1},
    };
    for (const Case& c : cases) {
        const Picture picture = opened(c.bytes, c.name);
        EXPECT_EQ(picture.image.size(), c.turned ? QSize(32, 64) : QSize(64, 32)) << c.name;
        // A turn made twice would be a half turn: the size would be 64 x 32 again and the colours
        // D, C, B, A, so the case with both a container and an EXIF turn would fail.
        expectQuadrants(picture.image, c.turned ? std::array<QRgb, 4>{C, A, D, B} : std::array<QRgb, 4>{A, B, C, D},
                        c.name);
        EXPECT_EQ(picture.scale, c.scale) << c.name;
    }
}

TEST(ImageFile, TheContentDecidesNotTheName)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/photo.png");
    {
        // The file lives in an inner block, so it is closed and its bytes are on disk before it is
        // opened again for reading.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode(quadrants(), "jpeg"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    expectQuadrants(opened(f.readAll(), "jpeg named .png").image, {A, B, C, D}, "jpeg named .png");

    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    expectUnreadable(gif, "gif");
    expectUnreadable("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n", "pdf");
    expectUnreadable({}, "empty");
    // Qt can read BMP by itself, so this refusal comes from the list of accepted formats and not
    // from a missing decoder.
    expectUnreadable(encode(quadrants(), "bmp"), "bmp");
    expectUnreadable("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "svg");
}

TEST(ImageFile, PixelLimitHoldsBeforeDecoding)
{
    // Exactly 64,000,000 pixels, which still opens. One more column makes 64,008,000 and is
    // refused. Grey at one byte per pixel keeps the source image small.
    QImage grey(8000, 8000, QImage::Format_Grayscale8);
    grey.fill(128);
    const Picture atLimit = opened(encode(grey, "png", 10), "8000 x 8000");
    EXPECT_EQ(atLimit.image.size(), QSize(8000, 8000));

    QImage over(8001, 8000, QImage::Format_Grayscale8);
    over.fill(128);
    // For PNG, Qt's quality sets how hard the data is compressed and not how the pixels look, so
    // 10 gives a small file without loss.
    auto refused = ImageFile::open(encode(over, "png", 10));
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error(), Failure::tooLarge(8001, 8000));
    EXPECT_EQ(refused.error().description(),
              QString::fromUtf8("At 8001 \u00d7 8000 px this picture is too large to mark up."));

    // Another format with other sides: 70,000,000 pixels. The limit is on the product, and the
    // message must name the sides in the order width, height.
    QImage tiff(10000, 7000, QImage::Format_Grayscale8);
    tiff.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // Turns on TIFF compression, without which the file would hold all 70 MB of pixels.
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(tiff));
    auto tooLarge = ImageFile::open(bytes);
    ASSERT_FALSE(tooLarge.hasValue());
    EXPECT_EQ(tooLarge.error().description(),
              QString::fromUtf8("At 10000 \u00d7 7000 px this picture is too large to mark up."));
    // Two failures with the sides exchanged are different, so the comparisons above also check
    // their order.
    EXPECT_NE(tooLarge.error(), Failure::tooLarge(7000, 10000));
}

TEST(ImageFile, ColourSpacesAreKeptOrMadeSrgb)
{
    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(90);
    const Picture fromGrey = opened(encode(grey, "png"), "grey");
    EXPECT_EQ(fromGrey.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // The tolerance is zero: turning grey into colour pixels must not shift the value 90 at all.
    EXPECT_TRUE(nearColor(fromGrey.image.pixel(3, 3), qRgb(90, 90, 90), 0));

    QImage wide = quadrants(16, 16);
    // Only labels the pixels with Display P3 and leaves their values alone, so the file carries
    // the profile that must survive opening.
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(opened(encode(wide, "png"), "display p3").image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // Every orientation keeps it, the turned ones too; a JPEG carries it as an ICC profile.
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        const std::string what = "display p3 jpeg, orientation " + std::to_string(orientation);
        EXPECT_EQ(opened(jpegWithOrientation(wide, orientation), what).image.colorSpace(),
                  QColorSpace(QColorSpace::DisplayP3))
            << what;
    }
    // JPEG stores this picture with a single channel, and it must still come out in the sRGB
    // colour space.
    EXPECT_EQ(opened(encode(grey, "jpeg"), "grey jpeg").image.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(ImageFile, DamagedFilesAreRefusedNeverOpenedHalfDecoded)
{
    for (const Sample& s : samples()) {
        // The cuts fall from the first bytes to close to the end, so they hit headers as well as
        // picture data.
        for (double kept : {0.02, 0.3, 0.6, 0.9}) {
            // At least one byte is kept, since an empty file is another case and has its own
            // check.
            const qsizetype size = std::max<qsizetype>(1, qsizetype(double(s.bytes.size()) * kept));
            expectUnreadable(s.bytes.left(size), std::string(s.name) + " cut to " + std::to_string(size));
        }
    }

    // Damage the format itself can detect.
    QByteArray png = encode(quadrants(), "png");
    // Finds the chunk's type. The data starts 4 bytes later, so the byte changed below is the
    // seventh of the compressed data, while the length and the type stay intact.
    const qsizetype idat = png.indexOf("IDAT");
    png[idat + 10] = char(png[idat + 10] ^ 0x55); // the chunk's checksum no longer holds
    expectUnreadable(png, "png with a damaged IDAT");

    // Only the end marker missing: every scan is whole, so the picture is.
    QByteArray jpeg = encode(quadrants(), "jpeg");
    ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
    // Removes just the two bytes of the end marker that the line above made sure of.
    jpeg.chop(2);
    expectQuadrants(opened(jpeg, "jpeg without its end marker").image, {A, B, C, D}, "jpeg without its end marker");
    const QByteArray progressive = testsupport::jpegWithRepeatedLastScan(QSize(64, 32), 0);
    // Twenty bytes are the end marker and 18 bytes before it, so the last scan itself is cut.
    // Earlier scans would already give a coarse picture, which must not be passed off as the whole
    // one.
    expectUnreadable(progressive.left(progressive.size() - 20), "progressive jpeg cut in its last scan");
    opened(progressive.left(progressive.size() - 2), "progressive jpeg without its end marker");
}

// The processor time this thread has used, in seconds.
double threadSeconds()
{
    timespec now{};
    // Counts the processor time of this thread and not the time on the clock, so a busy machine
    // does not make the limits fail.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Files built to hold a decoder for minutes or take gigabytes: each is refused by its structure,
// before a decoder sees it, in well under the 5 s of processor time and the 300 MB a note may cost.
TEST(ImageFile, DecodeBombsAreRefusedQuicklyAndLightly)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } bombs[] = {
        {"progressive jpeg whose last scan repeats 2,000 times",
         testsupport::jpegWithRepeatedLastScan({640, 480}, 2000)},
        {"png with 40 MB of image data past its picture", testsupport::pngWithExcessImageData({640, 480}, 40 << 20)},
        {"jpeg after 1,200 APP1 segments of 60 KB", testsupport::jpegPaddedWithApp1({640, 480}, 1200, 60 << 10)},
        {"jpeg after 9,000 empty segments", testsupport::jpegPaddedWithApp1({640, 480}, 9000, 0)},
        {"png after 600 chunks of 120 KB", testsupport::pngPaddedWithChunks({640, 480}, 600, 120 << 10)},
    };
    for (const auto& bomb : bombs) {
        // An empty or tiny file would be refused as well and prove nothing about the bound, so the
        // builder's output is checked first.
        ASSERT_GT(bomb.bytes.size(), 1000) << bomb.name;
        rusage before{};
        // The figure read from this is the peak of the whole process and never falls. All the
        // files are built before the first reading, so their own memory is not counted as growth.
        getrusage(RUSAGE_SELF, &before);
        const double start = threadSeconds();
        expectUnreadable(bomb.bytes, bomb.name);
        EXPECT_LT(threadSeconds() - start, 5.0) << bomb.name;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // Linux gives the peak in kilobytes, so 300 * 1024 stands for 300 MB.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 300 * 1024) << bomb.name << ": peak grew by KB";
    }
    // The same shapes a little short of the bounds open.
    opened(testsupport::jpegWithRepeatedLastScan({64, 48}, 400), "progressive jpeg, its last scan 400 times more");
    opened(testsupport::pngWithExcessImageData({64, 48}, 0), "png whose image data ends with its picture");
    opened(testsupport::jpegPaddedWithApp1({64, 48}, 1000, 60 << 10), "jpeg after 1,000 APP1 segments of 60 KB");
    opened(testsupport::pngPaddedWithChunks({64, 48}, 500, 120 << 10), "png after 500 chunks of 120 KB");
}

// A file too large to hold is looked at in pieces and refused before it is read whole.
TEST(ImageFile, AFileLookedAtInPiecesIsRefusedBeforeItIsReadWhole)
{
    // 9,000 APP1 segments of 60 KB before a picture of 640 x 480: 540 MB, never held.
    const QByteArray picture = testsupport::jpegPaddedWithApp1({640, 480}, 0, 0);
    // Two bytes of marker, two of length and 61,440 of content, 61,444 in all.
    const qint64 segment = 4 + (60 << 10);
    // The start marker, the segments, then the picture without the start marker already counted.
    const qint64 size = 2 + 9000 * segment + picture.size() - 2;
    qint64 read = 0;
    // Makes up the file's bytes on demand from their position, so the 540 MB exist nowhere. It
    // behaves like reading a file: near the end it gives fewer bytes than were asked for.
    const auto readAt = [&](qint64 offset, char* into, qint64 count) -> qint64 {
        count = std::min(count, size - offset);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = offset + i;
            const qint64 inSegments = at - 2;
            char byte = 0;
            // The first two bytes come from the picture, and so do those behind the last segment.
            // In between, the first four bytes of each segment are its header, whose length 0xF002
            // is the content's 61,440 plus 2, and the rest are zero.
            if (at < 2)
                byte = picture[at];
            else if (inSegments >= 9000 * segment)
                byte = picture[2 + inSegments - 9000 * segment];
            else if (inSegments % segment < 4)
                byte = "\xFF\xE1\xF0\x02"[inSegments % segment];
            into[i] = byte;
        }
        // Adds up what was handed out, so the check below can tell looking at pieces from reading
        // the whole.
        read += count;
        return count;
    };
    EXPECT_FALSE(ImageFile::mayRead(size, readAt));
    // The limit is 100 MB of a file of more than 500 MB, so the answer has to come long before the
    // end.
    EXPECT_LT(read, 100 << 20) << "bytes looked at";

    // Runs the same check over bytes already in memory, through the interface that a file on disk
    // would use.
    const auto mayReadBytes = [](const QByteArray& bytes) {
        return ImageFile::mayRead(bytes.size(), [&](qint64 offset, char* into, qint64 count) -> qint64 {
            count = std::min<qint64>(count, bytes.size() - offset);
            std::memcpy(into, bytes.constData() + offset, size_t(count));
            return count;
        });
    };
    // A million chunks are looked at; more are refused before any decoder sees them, however small.
    // So is image data past what the pixels can fill, which a decoder may never read.
    EXPECT_TRUE(mayReadBytes(testsupport::pngPaddedWithChunks({64, 48}, 1'000'000, 0)));
    EXPECT_FALSE(mayReadBytes(testsupport::pngPaddedWithChunks({64, 48}, 1'100'000, 0)));
    EXPECT_FALSE(mayReadBytes(testsupport::pngWithExcessImageData({64, 48}, 1 << 20)));
    // The check must also let ordinary files of every format through, not just refuse the built
    // ones.
    for (const Sample& s : samples())
        EXPECT_TRUE(mayReadBytes(s.bytes)) << s.name;
}

// A decode that the structure cannot tell from a real one is stopped by its time, or when asked.
TEST(ImageFile, ADecodeThatTakesTooLongIsStopped)
{
    // 400 more scans of a 3200 x 2400 picture: seconds over its limit, within the bounds.
    const QByteArray slow = testsupport::jpegWithRepeatedLastScan({3200, 2400}, 400);
    // The first open gets no callback, so the reader's own time limit has to end it.
    double start = threadSeconds();
    expectUnreadable(slow, "slow progressive jpeg");
    EXPECT_LT(threadSeconds() - start, 5.0);

    int asked = 0;
    start = threadSeconds();
    // The callback is asked again and again during the decode and says stop at the fourth
    // question. Half a second is far below the reader's own limit, so the stop must have come from
    // the callback.
    auto stopped = ImageFile::open(slow, [&] { return ++asked > 3; });
    EXPECT_FALSE(stopped.hasValue());
    EXPECT_LT(threadSeconds() - start, 0.5);
    const QByteArray png = testsupport::pngWithExcessImageData({640, 480}, 0);
    // Counting starts anew for the PNG, which is told to stop at the second question. The last
    // line shows that a callback which never says stop does not keep the same file from opening.
    asked = 0;
    EXPECT_FALSE(ImageFile::open(png, [&] { return ++asked > 1; }).hasValue()) << "png";
    EXPECT_TRUE(ImageFile::open(png, [] { return false; }).hasValue()) << "png";
}

// Inputs the fuzzer found, kept in its corpus. PNG chunks of 141-byte files that claim 2 GB each:
// refused before a decoder, which would allocate what they claim, sees them; a PNG header whose
// sides are over the format's 2^31 - 1 (its image data's size overflows a 64-bit count).
TEST(ImageFile, FuzzFindingsAreRefusedQuickly)
{
    // Read from the source tree, so the test and the fuzzer share the same files.
    const QString corpus = testsupport::sourcePath(u"/tests/fuzz/corpus/");
    for (const char* name : {"heic-declares-8x16-codes-27000x25000.heic", "tEXt-claims-2-gb.png",
                             "zTXt-claims-2-gb.png", "iTXt-claims-2-gb.png", "ihdr-2717908992x4292936447.png"}) {
        QFile f(corpus + QLatin1String(name));
        // A missing file would read as empty bytes, which are refused too, and the case would pass
        // without testing anything.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        expectUnreadable(f.readAll(), name);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The files are tiny but claim huge sizes. Growth under 64 MB shows that nothing was
        // allocated on the strength of those claims.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << name << ": peak grew by KB";
    }
}

// Random damage anywhere: the reader answers with a picture or a failure, whatever the bytes.
TEST(ImageFile, RandomDamageNeverCrashes)
{
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator random(20260307);
    for (const Sample& s : samples()) {
        for (int round = 0; round < 60; ++round) {
            QByteArray bytes = s.bytes;
            // One to eight bytes are replaced. A new byte may equal the old one or fall where it
            // does no harm, so a round may rightly end with a picture.
            const int flips = 1 + int(random.bounded(8));
            for (int i = 0; i < flips; ++i)
                bytes[qsizetype(random.bounded(quint32(bytes.size())))] = char(random.bounded(256));
            auto picture = ImageFile::open(bytes);
            // Either outcome is accepted, but it must be complete: a picture that has pixels in
            // the usual format, or a failure with a text to show.
            if (picture) {
                EXPECT_FALSE(picture->image.isNull()) << s.name;
                EXPECT_EQ(picture->image.format(), QImage::Format_ARGB32_Premultiplied) << s.name;
            } else {
                EXPECT_FALSE(picture.error().description().isEmpty());
            }
        }
    }
}

} // namespace
