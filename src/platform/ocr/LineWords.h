#pragma once

#include <QList>
#include <QRect>

namespace platform::ocr {

// One line of the layout analysis as its words, left to right. A gap of more than twice the line's
// height is no word space but a layout gap (a label and its field, items of a bar): the line is cut
// there into boxes of their own.
QList<QRect> splitAtLayoutGaps(const QList<QRect>& words, int lineHeight);

} // namespace platform::ocr
