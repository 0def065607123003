/*
 * Gives each capture failure an English sentence, with advice on what to try where there is some.
 */
#include "capture/CaptureFailure.h"

namespace capture {

QString description(CaptureFailure failure)
{
    switch (failure) {
    case CaptureFailure::missingSource:
        return QStringLiteral("This source is no longer available. Choose another window or display.");
    case CaptureFailure::emptyFrame:
        return QStringLiteral("No image is available. Try restoring the window or opening its desktop.");
    case CaptureFailure::nothingInFront: return QStringLiteral("There is no window in front to capture.");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled new one.
    return {};
}

} // namespace capture
