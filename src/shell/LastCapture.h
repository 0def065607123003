#pragma once

#include "capture/CaptureFiles.h"
#include "capture/CapturedFrame.h"

#include <QDateTime>

namespace shell {

// The most recent delivered capture, kept for marking up and for feedback.
struct LastCapture {
    capture::CapturedFrame frame;
    capture::CaptureRevision revision;
    QDateTime taken;
    // The same picture as the PNG it was delivered as, when it was: the frame's pixels can be let go
    // while the program rests and read back from these bytes, which the clipboard holds anyway.
    QByteArray png;
};

} // namespace shell
