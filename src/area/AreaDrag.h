#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace area {

// The rectangle being dragged on one display, in pixels of that display's frozen image (origin
// top-left, y down), so the selection is exact to the pixel whatever the display's scale. Corners
// always hold whole numbers within [0, display] on each axis, both ends allowed.
struct AreaDrag {
    QSizeF display; // the frozen image's size in pixels
    QPointF anchor; // where the drag began; moves only while the rectangle is carried
    QPointF corner; // follows the pointer
    QPointF offset; // added to the pointer before rounding; changed only by nudges

    // At mouse-down: both corners at `start` (pixels, not yet rounded).
    AreaDrag(QSizeF display, QPointF start);

    // Moves the corner to the pointer `to` (pixels, not rounded), or, carrying, moves the whole
    // rectangle by the pointer's movement, stopping flush against the image's edges.
    void update(bool carrying, QPointF to);
    // Moves the corner by whole pixels (arrow keys). It always resizes, also while carrying, and the
    // offset keeps the correction for the following pointer updates.
    void nudge(int dx, int dy);

    // The standardised rectangle between the corners; it covers the columns from its left edge up to,
    // not including, its right edge. Width or height may be zero.
    QRectF rect() const;

    // Exact, number by number (Qt's own point comparison is fuzzy).
    bool operator==(const AreaDrag& other) const;

private:
    // Rounded half away from zero and clamped to the image.
    QPointF snapped(QPointF p) const;
};

} // namespace area
