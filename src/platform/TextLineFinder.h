#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace platform {

// Finds the lines of text in a picture: one box per line, in the picture's pixels (origin at the
// top-left), in a stable order. Slow (hundreds of milliseconds for a screen): call it off the main
// thread. Safe from any thread; each call uses an engine of its own. Never fails: a picture the
// engine cannot read, or an engine that is missing, gives no lines.
class TextLineFinder {
public:
    virtual ~TextLineFinder() = default;
    // `scale` is the picture's pixels per point (2 for a HiDPI capture): text is looked for at about
    // one pixel per point, where its sizes are what the engine knows best.
    virtual QList<QRect> findLines(const QImage& picture, double scale) const = 0;
};

} // namespace platform
