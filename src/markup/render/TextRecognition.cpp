#include "markup/render/TextRecognition.h"

#include "platform/TextLineFinder.h"

namespace markup {

platform::TaskHandle recognizeTextLines(const platform::TextLineFinder& finder, const QImage& picture, double scale,
                                        QObject* context, std::function<void(QList<QRectF>)> done)
{
    return platform::runOffMain(
        context,
        [&finder, picture, scale](const platform::CancelToken&) {
            QList<QRectF> lines;
            for (const QRect& line : finder.findLines(picture, scale))
                lines.append(QRectF(line));
            return lines;
        },
        std::move(done));
}

} // namespace markup
