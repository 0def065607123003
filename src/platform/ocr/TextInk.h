#pragma once

#include <QImage>

namespace platform::ocr {

// Layout analysis finds dark text on a light ground only: thresholded as a whole, a screen picture
// loses the light text of its dark panels. So each pixel is judged against its own neighbourhood:
// on a light ground (the neighbourhood's mean above the middle of its range: text is the smaller
// part) it is ink when clearly darker than that mean, on a dark ground when clearly lighter. The result is 8-bit grey,
// ink black and everything else white, of the picture's size; transparent pixels count as white.
QImage textInk(const QImage& picture);

// The half side of the square neighbourhood: wider than the strokes of large text, so that bold
// headings keep their light ground, and narrower than a button.
int groundRadius(QSize picture);

} // namespace platform::ocr
