#pragma once

#include "markup/MarkupDocument.h"

#include <QList>

namespace markup::testing {

inline Mark badge(QPointF at, std::optional<QPointF> pointer = std::nullopt)
{
    return Mark(NumberShape{0, at, pointer});
}

inline Mark box(const QRectF& rect) { return Mark(BoxShape{rect}, MarkColor::red); }

inline MarkupDocument document(QSizeF size = QSizeF(1000, 800), double unit = 1)
{
    MarkupDocument d;
    d.size = size;
    d.unit = unit;
    return d;
}

// The numbers of the badges in list order.
inline QList<int> numbers(const MarkupDocument& d)
{
    QList<int> out;
    for (const Mark& m : d.marks)
        if (const NumberShape* b = m.as<NumberShape>())
            out.append(b->number);
    return out;
}

inline MarkupDocument withBadges(int count, int firstNumber = 1, QSizeF size = QSizeF(1000, 800))
{
    MarkupDocument d = document(size);
    d.firstNumber = firstNumber;
    for (int i = 0; i < count; ++i)
        d.addMark(badge(QPointF(20 + i % 30 * 30, 20 + i / 30 * 30)));
    return d;
}

} // namespace markup::testing
