/*
 * Translates the two output formats into their texts, and the stored text back into a format.
 */
#include "capture/CaptureFormat.h"

namespace capture {

QString rawValue(CaptureFormat format)
{
    return format == CaptureFormat::png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

std::optional<CaptureFormat> captureFormatFromRaw(const QString& raw)
{
    // Compares with what rawValue writes, so reading and writing cannot drift apart. The match is
    // exact: "jpg" or "PNG" gives no format.
    for (CaptureFormat f : allCaptureFormats)
        if (rawValue(f) == raw)
            return f;
    return std::nullopt;
}

QString mimeType(CaptureFormat format)
{
    return format == CaptureFormat::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

QString fileExtension(CaptureFormat format)
{
    return format == CaptureFormat::png ? QStringLiteral("png") : QStringLiteral("jpg");
}

} // namespace capture
