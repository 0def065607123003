// Encodes generated 2880x1800 screenshots with our PNG writer and with Qt's, and compares median times
// and sizes: a mostly flat one of windows, and one that compresses like a real desktop with a photo
// wallpaper. Our single-stream path is timed too. Our encoder is held from one picture to the next,
// as the capture session holds it. Before any timing, the peak memory that one encode of the
// desktop-like picture adds to the process (its resident set's high-water mark, reset just before,
// with freed heap memory handed back so that it cannot hide reuse) is measured with a fresh encoder,
// as on the first capture. The last line, for scripts, compares us with Qt: the ratio of medians for
// the flat picture, the median of the paired runs' ratios for the desktop-like one. With a path
// argument the pictures are also saved there ("<path>" and "<path>-desktop.png"), to look at.
#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <malloc.h>

#include <algorithm>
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

// Runs alternate between the encoders so that a busy moment on the machine hits both alike. Each
// result is kept until the same encoder's next one is done, as the clipboard keeps a capture's bytes.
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

bool report(const char* picture, const QImage& image, const std::vector<Encoder>& encoders)
{
    bool ok = true;
    for (const Encoder& encoder : encoders) {
        const bool same = decodesTo(encoder.png, image);
        ok = ok && same;
        std::printf("%s, %s median: %.1f ms, %lld bytes, decodes %s\n", picture, encoder.name,
                    bench::median(encoder.times), qlonglong(encoder.png.size()),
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

    const QImage screenshot = makeScreenshot();
    const QImage desktop = makeDesktopScreenshot();
    if (argc > 1) {
        screenshot.save(QString::fromLocal8Bit(argv[1]));
        desktop.save(QString::fromLocal8Bit(argv[1]) + QStringLiteral("-desktop.png"));
    }
    std::printf("pictures: %dx%d RGB32, %d runs each\n", screenshot.width(), screenshot.height(), kRuns);

    QByteArray first;
    platform::PngEncoder held;
    const std::optional<double> extra = peakAbove([&] { first = held.encode(desktop, kDpi); });
    const std::optional<double> again = peakAbove([&] { held.encode(desktop, kDpi); });
    if (!extra || !again || first.isEmpty()) {
        std::printf("peak memory could not be measured\n");
        return 1;
    }
    std::printf("desktop, peak memory above the picture: first encode %.1f MB (%.1f MB of it the PNG), "
                "the next %.1f MB\n",
                *extra, double(first.size()) / (1024.0 * 1024.0), *again);
    first.clear();

    auto ours = [&held](const QImage& image) { return held.encode(image, kDpi); };
    std::vector<Encoder> flat = {
        {"qt", encodeWithQt, {}, {}},
        {"quillbox", ours, {}, {}},
        {"quillbox one stream", [](const QImage& image) { return platform::encodePngBands(image, kDpi, 1); }, {}, {}},
    };
    measure("flat", screenshot, flat);
    std::vector<Encoder> real = {{"qt", encodeWithQt, {}, {}}, {"quillbox", ours, {}, {}}};
    measure("desktop", desktop, real);
    const bool flatOk = report("flat", screenshot, flat);
    const bool realOk = report("desktop", desktop, real);
    if (!flatOk || !realOk)
        return 1;

    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run)
        ratios.push_back(real[0].times[size_t(run)] / real[1].times[size_t(run)]);
    std::printf(
        "png_speedup_vs_qt=%.2f size_ratio_vs_qt=%.3f png_speedup_real=%.2f size_ratio_real=%.3f extra_mb=%.1f\n",
        bench::median(flat[0].times) / bench::median(flat[1].times),
        double(flat[1].png.size()) / double(flat[0].png.size()), bench::median(ratios),
        double(real[1].png.size()) / double(real[0].png.size()), *extra);
    return 0;
}
