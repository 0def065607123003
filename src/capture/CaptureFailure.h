#pragma once

#include <QString>

namespace capture {

// The capture core's own errors.
enum class CaptureFailure { missingSource, emptyFrame, nothingInFront };

QString description(CaptureFailure failure);

} // namespace capture
