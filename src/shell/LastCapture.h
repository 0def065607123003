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
};

} // namespace shell
