#include "platform/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#define ZLIB_CONST
#include <zlib.h>

#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Chunk {
    std::string type;
    QByteArray data;
};

uint32_t be32(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}

// Splits a PNG into chunks, checking the signature, each length and each CRC (with zlib's CRC, not
// the writer's).
std::vector<Chunk> chunksOf(const QByteArray& png)
{
    std::vector<Chunk> chunks;
    EXPECT_TRUE(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = be32(png.constData() + at);
        if (length > uint32_t(png.size() - at - 12)) {
            ADD_FAILURE() << "chunk length " << length << " runs past the end";
            return chunks;
        }
        const QByteArray typeAndData = png.mid(at + 4, 4 + qsizetype(length));
        const uint32_t crc = uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size())));
        Chunk chunk{typeAndData.left(4).toStdString(), typeAndData.mid(4)};
        EXPECT_EQ(be32(png.constData() + at + 8 + length), crc) << "CRC of " << chunk.type;
        chunks.push_back(std::move(chunk));
        at += 12 + qsizetype(length);
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return chunks;
}

const Chunk* find(const std::vector<Chunk>& chunks, const std::string& type)
{
    for (const Chunk& chunk : chunks)
        if (chunk.type == type)
            return &chunk;
    return nullptr;
}

// Checks the chunk layout and the zlib stream and returns the colour type, or -1.
int checkStructure(const QByteArray& png, int width, int height)
{
    const std::vector<Chunk> chunks = chunksOf(png);
    if (chunks.size() < 3 || chunks.front().type != "IHDR" || chunks.back().type != "IEND") {
        ADD_FAILURE() << "needs IHDR first and IEND last";
        return -1;
    }
    const QByteArray& ihdr = chunks.front().data;
    EXPECT_EQ(ihdr.size(), 13);
    if (ihdr.size() != 13)
        return -1;
    EXPECT_EQ(be32(ihdr.constData()), uint32_t(width));
    EXPECT_EQ(be32(ihdr.constData() + 4), uint32_t(height));
    EXPECT_EQ(ihdr.at(8), 8) << "bit depth";
    EXPECT_EQ(ihdr.mid(10), QByteArray(3, '\0')) << "compression, filter method, interlace";
    const int colourType = ihdr.at(9);

    // The IDATs are consecutive and hold exactly one zlib stream of one filter byte and the pixels per row.
    QByteArray idat;
    size_t idatRuns = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type != "IDAT")
            continue;
        if (i == 0 || chunks[i - 1].type != "IDAT")
            ++idatRuns;
        idat += chunks[i].data;
    }
    EXPECT_EQ(idatRuns, 1u);
    const size_t bytesPerPixel = colourType == 6 ? 4 : 3;
    const size_t expectedBytes = size_t(height) * (1 + size_t(width) * bytesPerPixel);
    std::vector<Bytef> raw(expectedBytes + 1);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        ADD_FAILURE() << "inflateInit";
        return -1;
    }
    stream.next_in = reinterpret_cast<const Bytef*>(idat.constData());
    stream.avail_in = uInt(idat.size());
    stream.next_out = raw.data();
    stream.avail_out = uInt(raw.size());
    // Z_STREAM_END only once the header, every block and the Adler-32 trailer checked out.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << (stream.msg ? stream.msg : "");
    EXPECT_EQ(stream.total_out, expectedBytes);
    EXPECT_EQ(stream.avail_in, 0u) << "data after the zlib stream";
    inflateEnd(&stream);
    return colourType;
}

QImage decodeWithQt(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage decodeWithLibpng(const QByteArray& png)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, png.constData(), size_t(png.size()))) {
        ADD_FAILURE() << "libpng: " << info.message;
        return {};
    }
    info.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(info));
    if (!png_image_finish_read(&info, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng: " << info.message;
        png_image_free(&info);
        return {};
    }
    QImage image(int(info.width), int(info.height), QImage::Format_ARGB32);
    const uint8_t* p = rgba.data();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, p += 4)
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    return image;
}

// Empty when equal, otherwise where they first differ.
std::string difference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + ", expected "
               + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": "
                       + QString::number(actual.pixel(x, y), 16).toStdString() + ", expected "
                       + QString::number(expected.pixel(x, y), 16).toStdString();
    return {};
}

// Ramps with hashed texture on top, so that neighbouring pixels differ in every channel.
QRgb patternColour(int x, int y)
{
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return qRgb(int(uint32_t(x * 7 + y * 3) & 0xff), int((uint32_t(x + y * 5) ^ (h >> 4)) & 0xff),
                int((h >> 11) & 0xff));
}

// transparent: alpha cycles through none, full and partial values; invisible pixels keep a colour.
QImage pattern(int width, int height, bool transparent)
{
    static constexpr int kAlphas[] = {255, 0, 1, 77, 128, 254, 200};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = patternColour(x, y);
            const int alpha = transparent ? kAlphas[(x + 3 * y) % std::size(kAlphas)] : 255;
            image.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    return image;
}

QImage noise(int width, int height)
{
    std::mt19937 random(7);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random());
    return image;
}

QImage indexed(bool transparent)
{
    QImage image(29, 11, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back(qRgba(i * 16, 255 - i * 9, i * i, transparent && i % 4 == 1 ? i * 17 % 256 : 255));
    image.setColorTable(colours);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x * 5 + y * 3) % 16));
    return image;
}

// Over 1 MiB filtered, so that encodePng takes the banded path where the machine has the threads.
// Filtered rows are 2805 bytes and the total 1399695: neither seven bands nor 256 KiB ones end on a
// row or divide the total, so boundaries fall mid-row and the last band is shorter. Rows repeat
// every 5, so matches reach back across band boundaries into the history each band is primed with.
QImage largeRepeatingRows()
{
    const QImage rows = pattern(701, 5, true);
    QImage image(rows.width(), 499, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), rows.constScanLine(y % rows.height()), size_t(rows.bytesPerLine()));
    return image;
}

// Large enough for encodePng's bands. Bands hold whole rows, about 256 KiB of them, after a window
// of rows before them that primes the compressor.
QImage large(int width, int height, bool transparent)
{
    return pattern(width, height, transparent);
}

// Rows of noise, which compress best as runs, between rows of repeating text-like strokes and flat
// rows, where matches pay, so that bands of both kinds and bands mixing them meet.
QImage noiseAndStrokes()
{
    std::mt19937 random(11);
    QImage image(1500, 420, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int kind = (y / 70) % 3;
        for (int x = 0; x < image.width(); ++x) {
            if (kind == 0)
                line[x] = 0xff000000u | (random() & 0xffffffu);
            else if (kind == 1)
                line[x] = (x / 3 + y) % 11 < 2 ? qRgb(20, 20, 30) : qRgb(250, 250, 250);
            else
                line[x] = qRgb(x % 256, 128, y % 256);
        }
    }
    return image;
}

// A tile of noise repeated across: runs alone do badly on it, matches well.
QImage tiledNoise()
{
    const QImage tile = noise(48, 48);
    QImage image(1200, 300, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, tile.pixel(x % tile.width(), y % tile.height()));
    return image;
}

// A photo's smooth light with fine grain over it, large enough for bands: residuals near zero with a
// long tail, which runs barely shorten and Huffman codes must.
QImage photoLike()
{
    std::mt19937 random(5);
    std::normal_distribution<float> grain(0.f, 3.f);
    QImage image(1200, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto channel = [&](float light) { return std::clamp(int(light + grain(random)), 0, 255); };
            line[x] = qRgb(channel(128 + 90 * std::sin(float(x) / 170.f + float(y) / 90.f)),
                           channel(100 + 60 * std::cos(float(x + y) / 130.f)), channel(40 + float(y) / 3));
        }
    }
    return image;
}

// Rows of one colour for stretches of every length from 1 to 300 pixels, so that runs of every
// length meet (the longest a code says is 258 bytes).
QImage runsOfEveryLength()
{
    std::mt19937 random(3);
    QImage image(1500, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int length = 1 + y, left = 0;
        QRgb colour = 0;
        for (int x = 0; x < image.width(); ++x, --left) {
            if (left == 0) {
                left = length;
                length = length % 300 + 1;
                colour = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
            }
            line[x] = colour;
        }
    }
    return image;
}

// Grey k in one pixel of 2^(k+1): residuals whose frequencies halve from value to value, so that
// Huffman's own codes for the rarest would be longer than the 15 bits deflate allows.
QImage skewedResiduals()
{
    std::mt19937 random(9);
    QImage image(1000, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t r = random();
            const int k = r == 0 ? 32 : std::countr_zero(r);
            line[x] = qRgb(k, k, k);
        }
    }
    return image;
}

QImage transparentLastPixel()
{
    QImage image = pattern(23, 9, false);
    image.setPixel(22, 8, qRgba(10, 20, 30, 0));
    return image;
}

struct FormatCase {
    std::string name;
    std::function<QImage()> make;
    int colourType; // 2 = RGB, 6 = RGBA
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<FormatCase>& formatCases()
{
    static const std::vector<FormatCase> cases = {
        {"Rgb32OddWidth", [] { return pattern(37, 23, false).convertToFormat(QImage::Format_RGB32); }, 2},
        {"Argb32AllOpaque", [] { return pattern(37, 23, false); }, 2},
        {"Argb32Transparent", [] { return pattern(37, 23, true); }, 6},
        {"Argb32OnlyLastPixelTransparent", transparentLastPixel, 6},
        {"PremultipliedTransparent",
         [] { return pattern(31, 19, true).convertToFormat(QImage::Format_ARGB32_Premultiplied); }, 6},
        {"PremultipliedOpaque",
         [] { return pattern(31, 19, false).convertToFormat(QImage::Format_ARGB32_Premultiplied); }, 2},
        {"Rgb888PaddedRows", [] { return pattern(33, 17, false).convertToFormat(QImage::Format_RGB888); }, 2},
        {"Rgba8888Transparent", [] { return pattern(33, 17, true).convertToFormat(QImage::Format_RGBA8888); }, 6},
        {"Bgr888", [] { return pattern(30, 10, false).convertToFormat(QImage::Format_BGR888); }, 2},
        {"Rgb16", [] { return pattern(30, 10, false).convertToFormat(QImage::Format_RGB16); }, 2},
        {"Rgba64Premultiplied",
         [] { return pattern(30, 10, true).convertToFormat(QImage::Format_RGBA64_Premultiplied); }, 6},
        {"Rgba32FloatPremultiplied",
         [] { return pattern(30, 10, true).convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied); }, 6},
        {"Grayscale8", [] { return pattern(27, 13, false).convertToFormat(QImage::Format_Grayscale8); }, 2},
        {"Mono", [] { return pattern(27, 13, false).convertToFormat(QImage::Format_Mono); }, 2},
        {"Indexed8Opaque", [] { return indexed(false); }, 2},
        {"Indexed8WithAlphaInPalette", [] { return indexed(true); }, 6},
        {"OnePixelOpaque", [] { return pattern(1, 1, false); }, 2},
        {"OnePixelFullyTransparent",
         [] {
             QImage image(1, 1, QImage::Format_ARGB32);
             image.setPixel(0, 0, qRgba(200, 100, 50, 0));
             return image;
         },
         6},
        {"WideOneRow", [] { return pattern(4099, 1, false).convertToFormat(QImage::Format_RGB32); }, 2},
        {"TallOneColumn", [] { return pattern(1, 3001, true); }, 6},
        // Incompressible, so the stream spans several IDAT chunks.
        {"NoiseWithAlpha", [] { return noise(320, 240); }, 6},
        {"LargeRepeatingRows", largeRepeatingRows, 6},
        {"Rgba8888PremultipliedTransparent",
         [] { return pattern(33, 17, true).convertToFormat(QImage::Format_RGBA8888_Premultiplied); }, 6},
        {"Rgba8888PremultipliedOpaque",
         [] { return pattern(33, 17, false).convertToFormat(QImage::Format_RGBA8888_Premultiplied); }, 2},
        {"Rgbx8888", [] { return pattern(30, 10, false).convertToFormat(QImage::Format_RGBX8888); }, 2},
        // 1001 rows of 3001 filtered bytes: 87 rows a band leave a last band of 44.
        {"LargeOpaqueHeightNotAMultipleOfTheBand",
         [] { return large(1000, 1001, false).convertToFormat(QImage::Format_RGB32); }, 2},
        {"LargeTransparentHeightNotAMultipleOfTheBand", [] { return large(750, 400, true); }, 6},
        {"LargePremultipliedTransparent",
         [] { return large(700, 420, true).convertToFormat(QImage::Format_ARGB32_Premultiplied); }, 6},
        {"LargeRgba8888PremultipliedTransparent",
         [] { return large(700, 420, true).convertToFormat(QImage::Format_RGBA8888_Premultiplied); }, 6},
        // One row longer than a band, and one row under the window: each band is that row alone.
        {"VeryWideOneRow", [] { return large(400000, 1, false).convertToFormat(QImage::Format_RGB32); }, 2},
        {"VeryWideRowsTransparent", [] { return large(70000, 5, true); }, 6},
        {"VeryWideRowsOpaque", [] { return large(70000, 5, false); }, 2},
        // Rows of five bytes: the window before a band reaches back over many rows.
        {"VeryTallOneColumn", [] { return large(1, 250000, true); }, 6},
        {"VeryTallOneColumnOpaque", [] { return large(1, 400000, false).convertToFormat(QImage::Format_RGB32); }, 2},
        {"LargeNoiseAndStrokes", noiseAndStrokes, 2},
        {"LargeTiledNoise", tiledNoise, 6},
        {"LargePhotoLike", photoLike, 2},
        {"LargeRunsOfEveryLength", runsOfEveryLength, 2},
        {"LargeSkewedResiduals", skewedResiduals, 2},
        // Incompressible and banded: blocks that codes cannot shrink are stored as they are.
        {"LargeNoise", [] { return noise(700, 500).convertToFormat(QImage::Format_RGB32); }, 2},
    };
    return cases;
}

struct Path {
    std::string name;
    int bands; // 0: encodePng's own choice
};

void PrintTo(const Path& p, std::ostream* os)
{
    *os << p.name;
}

// Seven bands leave the small pictures bands shorter than the window, down to a row each.
const Path kPaths[] = {{"Default", 0}, {"OneStream", 1}, {"SevenBands", 7}};

QByteArray encode(const QImage& image, const Path& path)
{
    return path.bands == 0 ? platform::encodePng(image, 96) : platform::encodePngBands(image, 96, path.bands);
}

class PngWriterFormats : public testing::TestWithParam<std::tuple<FormatCase, Path>> {};

TEST_P(PngWriterFormats, DecodesToQtsArgb32PixelsWithQtAndLibpng)
{
    const auto& [format, path] = GetParam();
    const QImage source = format.make();
    ASSERT_FALSE(source.isNull());
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32);

    const QByteArray png = encode(source, path);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(checkStructure(png, source.width(), source.height()), format.colourType);
    EXPECT_EQ(difference(decodeWithQt(png), expected), "") << "Qt";
    EXPECT_EQ(difference(decodeWithLibpng(png), expected), "") << "libpng";
}

INSTANTIATE_TEST_SUITE_P(Cases, PngWriterFormats,
                         testing::Combine(testing::ValuesIn(formatCases()), testing::ValuesIn(kPaths)),
                         [](const testing::TestParamInfo<std::tuple<FormatCase, Path>>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// Every band but the last ends in a sync flush, whose empty stored block is the marker 00 00 FF FF;
// a quiet fallback to one stream would leave them out.
TEST(PngWriter, BandsEndInSyncFlushes)
{
    const QImage source = largeRepeatingRows();
    const auto markers = [](const QByteArray& png) {
        QByteArray idat;
        for (const Chunk& chunk : chunksOf(png))
            if (chunk.type == "IDAT")
                idat += chunk.data;
        return idat.count(QByteArray("\x00\x00\xff\xff", 4));
    };
    EXPECT_GE(markers(platform::encodePngBands(source, 96, 7)), 6);
    EXPECT_LT(markers(platform::encodePngBands(source, 96, 1)), 6);
    EXPECT_GE(markers(platform::encodePng(source, 96)), 5) << "a large picture goes in bands";
}

QByteArray deepCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

// One encoder's kept memory holds whatever the picture before left in it: every picture must still
// come out exactly as from a fresh encoder, in either order of sizes and kinds, and bytes already
// handed out must stay as they were while later pictures are encoded, also when the kept memory was
// given back in between.
TEST(PngEncoder, KeptMemoryNeverShowsInTheBytesOrChangesEarlierOnes)
{
    const std::vector<QImage> pictures = {
        large(1000, 1001, false).convertToFormat(QImage::Format_RGB32),
        pattern(37, 23, true),
        noiseAndStrokes(),
        large(750, 400, true),
        large(70000, 5, true),
        large(1000, 1001, false).convertToFormat(QImage::Format_RGB32),
        large(1, 250000, true),
        large(700, 420, true).convertToFormat(QImage::Format_ARGB32_Premultiplied),
    };
    platform::PngEncoder encoder;
    std::vector<std::pair<QByteArray, QByteArray>> handedOut; // as returned, and a copy made then
    for (size_t round = 0; round < 3; ++round) {
        if (round == 2)
            encoder.dropSpare();
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", picture " << i);
            const QByteArray png = encoder.encode(pictures[i], 144);
            ASSERT_EQ(png, platform::PngEncoder().encode(pictures[i], 144));
            if (round == 0)
                handedOut.emplace_back(png, deepCopy(png));
        }
        if (round == 0) {
            EXPECT_EQ(difference(decodeWithLibpng(handedOut[2].first), pictures[2]), "");
        }
    }
    for (size_t i = 0; i < handedOut.size(); ++i)
        EXPECT_EQ(handedOut[i].first, handedOut[i].second) << "picture " << i << " changed after it was handed out";
}

// The memory of an output comes back to the encoder once nobody holds the bytes, never before.
TEST(PngEncoder, OutputMemoryComesBackOnlyOnceLetGo)
{
    const QImage picture = noiseAndStrokes();
    platform::PngEncoder encoder;
    QByteArray held = encoder.encode(picture, 144);
    const char* const heldData = held.constData();
    QByteArray next = encoder.encode(picture, 144);
    EXPECT_NE(next.constData(), heldData);
    const char* const nextData = next.constData();
    next = QByteArray();
    const QByteArray again = encoder.encode(picture, 144);
    EXPECT_EQ(again.constData(), nextData);
    EXPECT_EQ(again, held);
    EXPECT_EQ(held.constData(), heldData);
}

// Encodes that meet on one encoder take memory of their own instead of sharing its kept memory.
TEST(PngEncoder, SharedByEncodesAtOnceAlike)
{
    const std::vector<QImage> pictures = {noiseAndStrokes(), large(750, 400, true), largeRepeatingRows()};
    std::vector<QByteArray> expected;
    for (const QImage& picture : pictures)
        expected.push_back(platform::encodePng(picture, 144));
    platform::PngEncoder encoder;
    QThreadPool* pool = QThreadPool::globalInstance();
    std::vector<QFuture<QByteArray>> encodes;
    for (int i = 0; i < 2 * pool->maxThreadCount(); ++i)
        encodes.push_back(
            QtConcurrent::run(pool, [&, i] { return encoder.encode(pictures[size_t(i) % pictures.size()], 144); }));
    for (size_t i = 0; i < encodes.size(); ++i)
        EXPECT_EQ(encodes[i].result(), expected[i % pictures.size()]) << i;
}

// The encoder is called on global pool threads; with every one of them encoding at once, any work
// an encode queued in that pool and waited for would never start.
TEST(PngWriter, EncodesOnEveryGlobalPoolThreadAtOnceAlike)
{
    const QImage source = largeRepeatingRows();
    const QByteArray expected = platform::encodePngBands(source, 96, 7);
    ASSERT_FALSE(expected.isEmpty());
    QThreadPool* pool = QThreadPool::globalInstance();
    std::vector<QFuture<QByteArray>> encodes;
    for (int i = 0; i < 2 * pool->maxThreadCount(); ++i)
        encodes.push_back(QtConcurrent::run(pool, [&] { return platform::encodePngBands(source, 96, 7); }));
    for (QFuture<QByteArray>& encode : encodes)
        EXPECT_EQ(encode.result(), expected);
}

TEST(PngWriter, PhysChunkGivesPixelsPerMetre)
{
    const struct {
        double dpi;
        uint32_t pixelsPerMetre;
    } cases[] = {{72, 2835}, {144, 5669}, {216, 8504}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const QByteArray png = platform::encodePng(pattern(5, 4, false), c.dpi);
        const std::vector<Chunk> chunks = chunksOf(png);
        const Chunk* phys = find(chunks, "pHYs");
        ASSERT_NE(phys, nullptr);
        ASSERT_EQ(phys->data.size(), 9);
        EXPECT_EQ(be32(phys->data.constData()), c.pixelsPerMetre);
        EXPECT_EQ(be32(phys->data.constData() + 4), c.pixelsPerMetre);
        EXPECT_EQ(phys->data.at(8), 1) << "unit is the metre";
        const Chunk* idat = find(chunks, "IDAT");
        ASSERT_NE(idat, nullptr);
        EXPECT_LT(phys, idat) << "pHYs must precede IDAT";

        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        EXPECT_EQ(decoded.dotsPerMeterX(), int(c.pixelsPerMetre));
        EXPECT_EQ(decoded.dotsPerMeterY(), int(c.pixelsPerMetre));
    }
}

TEST(PngWriter, UnusableDensityLeavesPhysOut)
{
    const QImage source = pattern(5, 4, false);
    for (const double dpi : {0.0, -144.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12}) {
        SCOPED_TRACE(dpi);
        const QByteArray png = platform::encodePng(source, dpi);
        EXPECT_EQ(find(chunksOf(png), "pHYs"), nullptr);
        EXPECT_EQ(difference(decodeWithQt(png), source), "");
    }
}

TEST(PngWriter, NullImageGivesNothing)
{
    EXPECT_TRUE(platform::encodePng(QImage(), 144).isEmpty());
}

} // namespace
