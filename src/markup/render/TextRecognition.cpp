/*
 * Runs the line search and the growing of its boxes as one background task.
 */
#include "markup/render/TextRecognition.h"

#include "markup/TextLines.h"
#include "platform/TextLineFinder.h"

namespace markup {

platform::TaskHandle recognizeTextLines(const platform::TextLineFinder& finder, const QImage& picture, double scale,
                                        QObject* context, std::function<void(QList<QRectF>)> done)
{
    // The finder is captured by reference, the picture by value; QImage copies share their pixels
    // until one is changed.
    return platform::runOffMain(
        context,
        [&finder, picture, scale](const platform::CancelToken&) {
            QList<QRectF> lines;
            for (const QRect& line : finder.findLines(picture, scale))
                lines.append(QRectF(line));
            return inkRows(picture, lines);
        },
        std::move(done));
}

} // namespace markup
