#pragma once

#include "markup/marks/MarkInk.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace markup {

// A round numbered badge centred at `at`, with an optional tail pointing at `pointer`.
struct NumberShape {
    int number = 0;
    QPointF at;
    std::optional<QPointF> pointer;

    QRectF bounds(double unit) const;
    QList<QPointF> handlePoints() const;
    bool hits(QPointF p, double tolerance, double unit) const;
    void move(QPointF d);
    // Every handle drags the tail.
    void reshape(int handle, QPointF p, double unit);
    // The pointer arrow only when the pointer lies outside the badge.
    void draw(QPainter& p, const MarkInk& ink, double unit) const;
    bool operator==(const NumberShape& other) const;
};

} // namespace markup
