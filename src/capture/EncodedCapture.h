#pragma once

#include "capture/CaptureFormat.h"
#include "capture/CaptureOutputError.h"
#include "platform/Expected.h"
#include "platform/PngWriter.h"
#include "platform/Task.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

#include <memory>
#include <variant>

namespace platform {
class Clipboard;
class Clock;
} // namespace platform

namespace capture {

// One encoded picture: the bytes that go to the clipboard and, unchanged, into the file.
struct EncodedCapture {
    QByteArray data; // never empty
    CaptureFormat format;
    QDateTime date; // when encoding finished; names the saved file

    using EncodeError = std::variant<CaptureOutputError, platform::Cancelled>;

    // Encodes on the calling thread, which must not be the main thread. Checks the token before
    // starting and again once the bytes are ready. png, when given, lends its kept memory to a PNG
    // encode; without it the encode takes memory of its own.
    static platform::Expected<EncodedCapture, EncodeError> encodeNow(const QImage& image, double scale,
                                                                     CaptureFormat format, const platform::Clock& clock,
                                                                     const platform::CancelToken& token,
                                                                     platform::PngEncoder* png = nullptr);

    // Encodes on the pool and calls done on context's thread. done is not called when the task
    // was cancelled or context is gone. The task shares png, so it may outlive its owner.
    template <class Done>
    static platform::TaskHandle encode(QObject* context, QImage image, double scale, CaptureFormat format,
                                       const platform::Clock& clock, Done done,
                                       std::shared_ptr<platform::PngEncoder> png = nullptr)
    {
        return platform::runOffMain(
            context,
            [image = std::move(image), scale, format, &clock, png = std::move(png)](const platform::CancelToken& token) {
                return encodeNow(image, scale, format, clock, token, png.get());
            },
            std::move(done));
    }

    // Puts the bytes on the clipboard as its one item of one type. Main thread. Returns the change
    // count that clearing the clipboard produced.
    static platform::Expected<qint64, CaptureOutputError> copyToPasteboard(const EncodedCapture& capture,
                                                                           platform::Clipboard& clipboard);
};

} // namespace capture
