// The markup pixel engine: how many of the known lines of generated screenshots (columns, dark
// panels, at 1x and 2x) the text-line search finds, how long it takes on a 2880 x 1800 picture, and
// how long a copy takes to flatten a 2880 x 1800 picture with 20 marks and place it on the backdrop.
#include "Stats.h"
#include "TextScreenshot.h"

#include "markup/render/MarkRendering.h"
#include "markup/render/MarkStyle.h"
#include "platform/ocr/TesseractTextLineFinder.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace markup;

namespace {

constexpr unsigned kVariants = 4;
constexpr int kFlattenRuns = 9;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A known line is found when one found box overlaps it by at least half of their union: a box
// that runs into the next column or takes two lines at once does not count.
bool isFound(const QRect& known, const QList<QRect>& found)
{
    for (const QRect& box : found) {
        const QRect both = known & box;
        if (both.isEmpty())
            continue;
        const double overlap = double(both.width()) * both.height();
        const double all = double(known.width()) * known.height() + double(box.width()) * box.height() - overlap;
        if (overlap >= 0.5 * all)
            return true;
    }
    return false;
}

MarkupDocument twentyMarks(QSizeF size, double unit)
{
    MarkupDocument document = MarkupDocument::forPicture(size, unit, Backdrop{});
    for (int i = 0; i < 20; ++i) {
        const double x = 120 + (i % 5) * 540, y = 160 + (i / 5) * 400;
        const MarkColor color = MarkColor(i % 4);
        switch (i % 7) {
        case 0: document.addMark(Mark(NumberShape{0, QPointF(x, y), QPointF(x + 220, y + 140)}, color)); break;
        case 1: document.addMark(Mark(ArrowShape{QPointF(x, y), QPointF(x + 300, y + 180)}, color)); break;
        case 2: document.addMark(Mark(BoxShape{{QRectF(x, y, 420, 220)}}, color)); break;
        case 3: document.addMark(Mark(HighlightShape{{QRectF(x, y, 460, 44)}}, color)); break;
        case 4: {
            // Framed as the inline text field frames a text: its measure plus room around it.
            const QString text = QStringLiteral("Click Save, then wait");
            const QSizeF measured = markTextSize(text, MarkWeight::semibold, 44);
            const QRectF frame(x, y, std::ceil(measured.width() + 1.1 * 44), std::ceil(measured.height() + 0.5 * 44));
            document.addMark(Mark(TextShape{text, frame, 44}, color));
            break;
        }
        case 5: document.addMark(Mark(BlurShape{{QRectF(x, y, 480, 260)}, {}, false, quint64(i) * 7919})); break;
        default:
            document.addMark(Mark(BlurShape{{QRectF(x, y, 520, 120)},
                                            {QRectF(x + 10, y + 12, 480, 40), QRectF(x + 10, y + 66, 360, 40)},
                                            false,
                                            quint64(i) * 104729}));
        }
    }
    document.backdropOn = true;
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ocr::TesseractTextLineFinder finder;
    QGuiApplication app(argc, argv);

    int known = 0, found = 0;
    std::vector<double> ocrMs;
    for (const double scale : {1.0, 2.0}) {
        int knownHere = 0, foundHere = 0;
        for (unsigned variant = 0; variant < kVariants; ++variant) {
            const bench::TextScreenshot shot = bench::makeTextScreenshot(scale, variant);
            const auto start = std::chrono::steady_clock::now();
            const QList<QRect> lines = finder.findLines(shot.image, scale);
            const double ms = millisecondsSince(start);
            if (shot.image.width() == 2880 && shot.image.height() == 1800)
                ocrMs.push_back(ms);
            for (const QRect& line : shot.lines)
                foundHere += isFound(line, lines);
            knownHere += int(shot.lines.size());
        }
        std::printf("scale %.0f: %d of %d known lines found\n", scale, foundHere, knownHere);
        known += knownHere;
        found += foundHere;
    }

    const bench::TextScreenshot picture = bench::makeTextScreenshot(2, 0);
    const MarkupDocument document = twentyMarks(QSizeF(picture.image.size()), 2);
    std::vector<double> flattenMs;
    QSize composedSize;
    for (int run = 0; run < kFlattenRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QImage> flat = flattenMarkup(document, picture.image);
        const std::optional<QImage> composed = flat ? composeOnBackdrop(*flat, document.backdrop, 0.9, std::nullopt, 2)
                                                    : std::nullopt;
        flattenMs.push_back(millisecondsSince(start));
        if (!composed) {
            std::printf("flatten failed\n");
            return 1;
        }
        composedSize = composed->size();
    }
    std::printf("flattened %dx%d with %lld marks onto a %dx%d backdrop\n", picture.image.width(),
                picture.image.height(), static_cast<long long>(document.marks.size()), composedSize.width(),
                composedSize.height());
    std::printf("line_recall=%.3f ocr_ms=%.0f flatten_ms=%.0f\n", known ? double(found) / known : 0.0,
                bench::median(ocrMs), bench::median(flattenMs));
    return 0;
}
