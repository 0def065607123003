#pragma once

#include <QColor>

class QPainter;

namespace markup {

// What a mark is drawn in: its colour and the colour of text on it.
struct MarkInk {
    QColor fill;
    QColor text;
};

} // namespace markup
