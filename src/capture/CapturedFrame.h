#pragma once

#include "capture/CaptureSource.h"

#include <QImage>

#include <optional>

namespace capture {

// One captured picture with where it came from.
struct CapturedFrame {
    QImage image;
    double scale = 1.0; // pixels per point
    CaptureSource source;
    int marks = 0;                 // markup marks drawn on it; 0 when fresh
    std::optional<int> lastNumber; // last step number used by markup; none when fresh
};

// A still image of one whole display, taken before area selection.
struct FrozenDisplay {
    quint32 id = 0;
    QImage image;
    double scale = 1.0;
};

} // namespace capture
