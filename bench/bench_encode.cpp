// Encodes two generated 2880x1800 screenshots, in one run, with our PNG writer as it is, with our
// writer's bands compressed by zlib alone (the coder before our own), with Qt's writer and with libpng
// at its fastest settings, and compares median times, input speeds and sizes: a window-like picture
// (windows of text and flat shapes over a gradient wallpaper) and a photo-like one (a photo over the
// whole screen with windows over part of it). Our single-stream path is timed on the window-like one
// too. Our encoders are held from one picture to the next, as the capture session holds one. Before
// any timing, the peak memory that one encode of the photo-like picture adds to the process (its
// resident set's high-water mark, reset just before, with freed heap memory handed back so that it
// cannot hide reuse) is measured with a fresh encoder, as on the first capture.
//
// Times are wall-clock; the encoders take turns run after run so that a busy moment on the machine
// hits all alike, and the ratios between two encoders are the medians of the paired runs' ratios.
// Input speed counts the picture's RGB bytes (3 a pixel) in MB of 10^6 bytes.
//
// The last line, for scripts: on the window-like picture our speed and size against Qt's
// (png_speedup_vs_qt, size_ratio_vs_qt); on the photo-like one our speed and size against Qt's
// (png_speedup_real, size_ratio_real, the same as photo_size_vs_qt), our input speed (photo_mb_s) and
// our speed and size against the zlib bands (photo_speedup_vs_zlib, photo_size_vs_zlib); and the peak
// memory (extra_mb). With a path argument the pictures are also saved there ("<path>" and
// "<path>-photo.png"), to look at.
#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <malloc.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using bench::makeDesktopScreenshot;
using bench::makeScreenshot;
constexpr int kRuns = 7;
constexpr double kDpi = 144;

QByteArray encodeWithQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

// libpng as fast as it goes: zlib's fastest level over unfiltered rows, read straight from the
// picture's 32-bit pixels (their fourth byte dropped by libpng).
QByteArray encodeWithLibpng(const QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    QByteArray bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(size));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // QRgb in memory on a little-endian machine: blue, green, red, then the byte to drop.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool decodesTo(const QByteArray& png, const QImage& expected)
{
    QImage decoded;
    return decoded.loadFromData(png, "png")
           && decoded.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32);
}

struct Encoder {
    const char* name;
    std::function<QByteArray(const QImage&)> encode;
    std::vector<double> times;
    QByteArray png;
};

// Each result is kept until the same encoder's next one is done, as the clipboard keeps a capture's
// bytes.
void measure(const char* picture, const QImage& image, std::vector<Encoder>& encoders)
{
    for (int run = 0; run < kRuns; ++run) {
        for (Encoder& encoder : encoders) {
            const auto start = std::chrono::steady_clock::now();
            QByteArray png = encoder.encode(image);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            encoder.png = std::move(png);
            encoder.times.push_back(elapsed.count());
            std::printf("%s, %s run %d: %.1f ms, %lld bytes\n", picture, encoder.name, run + 1, elapsed.count(),
                        qlonglong(encoder.png.size()));
        }
    }
}

double inputMb(const QImage& image)
{
    return double(image.width()) * image.height() * 3 / 1e6;
}

// The median of a's times over b's, run by run.
double pairedRatio(const Encoder& a, const Encoder& b)
{
    std::vector<double> ratios;
    for (size_t run = 0; run < a.times.size() && run < b.times.size(); ++run)
        ratios.push_back(a.times[run] / b.times[run]);
    return bench::median(std::move(ratios));
}

// Sizes are against the first encoder's, Qt's.
bool report(const char* picture, const QImage& image, const std::vector<Encoder>& encoders)
{
    bool ok = true;
    for (const Encoder& encoder : encoders) {
        const bool same = decodesTo(encoder.png, image);
        ok = ok && same;
        const double ms = bench::median(encoder.times);
        std::printf("%s, %s median: %.1f ms, %.1f MB/s of input, %lld bytes (%.3f of Qt's), decodes %s\n", picture,
                    encoder.name, ms, inputMb(image) / (ms / 1000), qlonglong(encoder.png.size()),
                    double(encoder.png.size()) / double(encoders.front().png.size()),
                    same ? "to the same pixels" : "DIFFERENTLY");
    }
    return ok;
}

// VmRSS or VmHWM of this process in bytes.
std::optional<double> statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const double kib = line.mid(prefix.size()).trimmed().split(' ').front().toDouble(&ok);
            if (ok)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Peak resident memory above the moment before encode() runs, in MB, or nothing when it cannot be read.
std::optional<double> peakAbove(const std::function<void()>& encode)
{
    malloc_trim(0);
    const std::optional<double> before = statusBytes("VmRSS");
    if (!resetPeak() || !before)
        return std::nullopt;
    encode();
    const std::optional<double> peak = statusBytes("VmHWM");
    if (!peak)
        return std::nullopt;
    return (*peak - *before) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows up live through a pipe

    const QImage windows = makeScreenshot();
    const QImage photo = makeDesktopScreenshot();
    if (argc > 1) {
        windows.save(QString::fromLocal8Bit(argv[1]));
        photo.save(QString::fromLocal8Bit(argv[1]) + QStringLiteral("-photo.png"));
    }
    std::printf("pictures: window-like and photo-like, %dx%d RGB32, %d runs each\n", windows.width(), windows.height(),
                kRuns);

    QByteArray first;
    platform::PngEncoder held;
    const std::optional<double> extra = peakAbove([&] { first = held.encode(photo, kDpi); });
    const std::optional<double> again = peakAbove([&] { held.encode(photo, kDpi); });
    if (!extra || !again || first.isEmpty()) {
        std::printf("peak memory could not be measured\n");
        return 1;
    }
    std::printf("photo-like, peak memory above the picture: first encode %.1f MB (%.1f MB of it the PNG), "
                "the next %.1f MB\n",
                *extra, double(first.size()) / (1024.0 * 1024.0), *again);
    first.clear();

    platform::PngEncoder heldZlib;
    const auto encoders = [&] {
        return std::vector<Encoder>{
            {"qt", encodeWithQt, {}, {}},
            {"libpng fastest", encodeWithLibpng, {}, {}},
            {"quillbox zlib bands",
             [&](const QImage& image) { return heldZlib.encodeWithZlibBands(image, kDpi); },
             {},
             {}},
            {"quillbox", [&](const QImage& image) { return held.encode(image, kDpi); }, {}, {}},
        };
    };
    std::vector<Encoder> flat = encoders();
    flat.push_back(
        {"quillbox one stream", [](const QImage& image) { return platform::encodePngBands(image, kDpi, 1); }, {}, {}});
    measure("window-like", windows, flat);
    std::vector<Encoder> real = encoders();
    measure("photo-like", photo, real);
    const bool flatOk = report("window-like", windows, flat);
    const bool realOk = report("photo-like", photo, real);
    if (!flatOk || !realOk)
        return 1;

    const Encoder& qt = real[0];
    const Encoder& zlibBands = real[2];
    const Encoder& ours = real[3];
    std::printf("window-like: %.2fx the zlib bands' speed at %.3f of their size\n", pairedRatio(flat[2], flat[3]),
                double(flat[3].png.size()) / double(flat[2].png.size()));
    std::printf("photo-like: %.2fx the zlib bands' speed at %.3f of their size\n", pairedRatio(zlibBands, ours),
                double(ours.png.size()) / double(zlibBands.png.size()));
    const double photoSizeVsQt = double(ours.png.size()) / double(qt.png.size());
    std::printf("png_speedup_vs_qt=%.2f size_ratio_vs_qt=%.3f png_speedup_real=%.2f size_ratio_real=%.3f "
                "extra_mb=%.1f photo_mb_s=%.1f photo_size_vs_qt=%.3f photo_speedup_vs_zlib=%.2f "
                "photo_size_vs_zlib=%.3f\n",
                pairedRatio(flat[0], flat[3]), double(flat[3].png.size()) / double(flat[0].png.size()),
                pairedRatio(qt, ours), photoSizeVsQt, *extra, inputMb(photo) / (bench::median(ours.times) / 1000),
                photoSizeVsQt, pairedRatio(zlibBands, ours), double(ours.png.size()) / double(zlibBands.png.size()));
    return 0;
}
