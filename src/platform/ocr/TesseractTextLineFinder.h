#pragma once

#include "platform/TextLineFinder.h"

namespace platform::ocr {

// Tesseract's layout analysis (no recognition: only the line boxes are wanted), with automatic page
// segmentation so that columns stay apart. The library is loaded at the first search, after this
// object held OpenMP to one thread: OpenMP reads its limit once, when it loads, and its threads would
// otherwise spin on every core while several searches run at once.
class TesseractTextLineFinder final : public TextLineFinder {
public:
    // Construct on the main thread before any other thread may read the environment.
    TesseractTextLineFinder();
    QList<QRect> findLines(const QImage& picture, double scale) const override;
};

} // namespace platform::ocr
