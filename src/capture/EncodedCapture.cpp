/*
 * Turns an image into PNG or JPEG bytes and puts such bytes on the clipboard. encodeNow checks its
 * input, picks the encoder and treats an empty result as failure, so a successful capture carries
 * bytes. The resolution is written into the picture, so a reader can recover its size in points.
 */
#include "capture/EncodedCapture.h"

#include "platform/Clipboard.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace capture {

namespace {

constexpr int jpegQuality = 92;

QByteArray encodeJpeg(const QImage& image, double dotsPerInch)
{
    // JPEG has no alpha: transparent areas come out white, not black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, image);
    }
    // Image files count dots per metre, and an inch is 0.0254 m: 72 dpi becomes 2835, 144 dpi
    // becomes 5669.
    const int dpm = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    flat.setDotsPerMeterX(dpm);
    flat.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    // Empty bytes are the failure signal that encodeNow turns into an encoding error.
    if (!writer.write(flat))
        return {};
    return bytes;
}

} // namespace

platform::Expected<EncodedCapture, EncodedCapture::EncodeError> EncodedCapture::encodeNow(
    const QImage& image, double scale, CaptureFormat format, const platform::Clock& clock,
    const platform::CancelToken& token, platform::PngEncoder* png)
{
    if (token.isCancelled())
        return platform::unexpected(EncodeError(platform::Cancelled{}));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || !std::isfinite(scale) || scale <= 0)
        return platform::unexpected(EncodeError(CaptureOutputError::encoding()));

    // At 72 points to the inch, a scale of 2 gives 144 dpi.
    const double dotsPerInch = scale * 72.0;
    QByteArray bytes;
    if (format == CaptureFormat::jpeg)
        bytes = encodeJpeg(image, dotsPerInch);
    else if (png)
        bytes = png->encode(image, dotsPerInch);
    else
        bytes = platform::encodePng(image, dotsPerInch);
    // Checked before the bytes, so a cancelled encode reports the cancellation even if it also
    // failed.
    if (token.isCancelled())
        return platform::unexpected(EncodeError(platform::Cancelled{}));
    if (bytes.isEmpty())
        return platform::unexpected(EncodeError(CaptureOutputError::encoding()));
    return EncodedCapture{std::move(bytes), format, clock.now()};
}

platform::Expected<qint64, CaptureOutputError> EncodedCapture::copyToPasteboard(const EncodedCapture& capture,
                                                                                platform::Clipboard& clipboard)
{
    const QString type = mimeType(capture.format);
    // An item without bytes is refused before the clipboard is touched.
    if (capture.data.isEmpty())
        return platform::unexpected(CaptureOutputError::clipboard());
    const qint64 count = clipboard.clearContents();
    if (!clipboard.write(type, capture.data))
        return platform::unexpected(CaptureOutputError::clipboard());
    // The count from clearing is returned, not one read after the write.
    return count;
}

} // namespace capture
