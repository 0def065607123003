#pragma once

#include "platform/Task.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>

namespace platform {
class TextLineFinder;
}

namespace markup {

// Finds the picture's lines of text off the main thread and hands their boxes (picture pixels), grown
// to the rows of ink they belong to (inkRows), to `done`, queued on the main thread while `context` lives and the task
// is not cancelled. Never fails: an engine that cannot read the picture gives no lines. `finder` must outlive the task.
platform::TaskHandle recognizeTextLines(const platform::TextLineFinder& finder, const QImage& picture, double scale,
                                        QObject* context, std::function<void(QList<QRectF>)> done);

} // namespace markup
