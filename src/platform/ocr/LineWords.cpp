/*
 * Folds a line's words into boxes in one pass, growing the last box or starting another.
 */
#include "platform/ocr/LineWords.h"

namespace platform::ocr {

QList<QRect> splitAtLayoutGaps(const QList<QRect>& words, int lineHeight)
{
    QList<QRect> boxes;
    for (const QRect& word : words) {
        // With a height of 10, right() 99 and left() 120 leave a gap of 20, which still joins.
        if (!boxes.isEmpty() && word.left() - boxes.last().right() - 1 <= 2 * lineHeight)
            boxes.last() |= word;
        else
            boxes.append(word);
    }
    return boxes;
}

} // namespace platform::ocr
