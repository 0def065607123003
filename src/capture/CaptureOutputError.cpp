/*
 * Words each output failure as an English sentence.
 */
#include "capture/CaptureOutputError.h"

namespace capture {

QString CaptureOutputError::description() const
{
    switch (kind) {
    // The only text built from data: leftBehindPath is filled for this kind alone, by its factory
    // function.
    case Kind::restoreConflict: return QStringLiteral("The file can be recovered at ") + leftBehindPath;
    case Kind::encoding: return QStringLiteral("The screenshot could not be encoded.");
    case Kind::clipboard: return QStringLiteral("The clipboard was unavailable.");
    case Kind::fileChanged: return QStringLiteral("A different or modified file now occupies the original path.");
    }
    return {};
}

} // namespace capture
