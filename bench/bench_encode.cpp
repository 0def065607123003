// Encodes a generated 2880x1800 screenshot-like picture with our PNG writer and with Qt's, and
// compares median times and sizes. Our single-stream path, which machines with few threads take,
// is timed too. The last line, for scripts, compares encodePng with Qt. With a path argument the
// picture is also saved there, to look at.
#include "SyntheticScreenshot.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using bench::kWidth;
using bench::kHeight;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs alternate between the encoders so that a busy moment on the machine hits both alike.
void measure(const QImage& image, std::vector<Encoder>& encoders)
{
    for (int run = 0; run < kRuns; ++run) {
        for (Encoder& encoder : encoders) {
            const auto start = std::chrono::steady_clock::now();
            encoder.png = encoder.encode(image);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            encoder.times.push_back(elapsed.count());
            std::printf("%s run %d: %.1f ms, %lld bytes\n", encoder.name, run + 1, elapsed.count(),
                        qlonglong(encoder.png.size()));
        }
    }
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows up live through a pipe

    const QImage screenshot = makeScreenshot();
    if (argc > 1)
        screenshot.save(QString::fromLocal8Bit(argv[1]));
    std::printf("picture: %dx%d RGB32, %d runs each\n", screenshot.width(), screenshot.height(), kRuns);

    std::vector<Encoder> encoders = {
        {"qt", encodeWithQt, {}, {}},
        {"quillbox", [](const QImage& image) { return platform::encodePng(image, kDpi); }, {}, {}},
        {"quillbox one stream",
         [](const QImage& image) { return platform::encodePngBands(image, kDpi, 1); }, {}, {}},
    };
    measure(screenshot, encoders);
    bool ok = true;
    for (const Encoder& encoder : encoders) {
        const bool same = decodesTo(encoder.png, screenshot);
        ok = ok && same;
        std::printf("%s median: %.1f ms, %lld bytes, decodes %s\n", encoder.name, median(encoder.times),
                    qlonglong(encoder.png.size()), same ? "to the same pixels" : "DIFFERENTLY");
    }
    if (!ok)
        return 1;
    const Encoder& qt = encoders[0];
    const Encoder& ours = encoders[1];
    std::printf("png_speedup_vs_qt=%.2f size_ratio_vs_qt=%.3f\n", median(qt.times) / median(ours.times),
                double(ours.png.size()) / double(qt.png.size()));
    return 0;
}
