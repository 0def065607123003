#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

// Where the peek puts the picture, its caption plate and its corner marks (top-left coordinates of
// the overlay, which covers one whole screen).
namespace picker::peek {

// The picture fully open: made smaller to fit 86 % of the visible area, never larger than its
// size in points, centred. Without a size the whole area.
QRectF fittedRect(const QRectF& visible, const QSizeF& natural);

// The caption's plate for a text of that size: 20 points below the open picture, never closer
// than 6 points to the bottom of the visible area, and no wider than the visible width less 48.
QRectF captionPlate(const QSizeF& text, const QRectF& visible, const QRectF& fitted);

// The four corner brackets around a picture rectangle, 9 points out, arms of 14 points: for each
// corner the arm's end along the horizontal edge, the corner, and the arm's end along the vertical.
using Bracket = std::array<QPointF, 3>;
std::array<Bracket, 4> cornerMarks(const QRectF& picture);

// A frosted copy of a still of the screen, a sixteenth of its size: drawn back over the whole screen
// it reads as a strong blur. Cheap enough for a worker thread to make in a few milliseconds.
QImage blurredStill(const QImage& still);

} // namespace picker::peek
