#pragma once

#include <QString>

#include <array>
#include <optional>

namespace capture {

// The two output formats, in the order the settings list them.
enum class CaptureFormat { png, jpeg };

inline constexpr std::array<CaptureFormat, 2> allCaptureFormats{CaptureFormat::png, CaptureFormat::jpeg};

// "png" / "jpeg": the value the preferences store.
QString rawValue(CaptureFormat format);
std::optional<CaptureFormat> captureFormatFromRaw(const QString& raw);

// The clipboard's and the files' MIME type.
QString mimeType(CaptureFormat format);

// "png" / "jpg".
QString fileExtension(CaptureFormat format);

} // namespace capture
