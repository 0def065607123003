#pragma once

#include "markup/marks/MarkInk.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace markup {

struct MarkInk;

// The open arrow of arrows and badge pointers: the shaft and two strokes of the head at `to`.
QPainterPath arrowPath(QPointF from, QPointF to, double unit);

// An arrow from its tail `from` to its head `to`.
struct ArrowShape {
    QPointF from;
    QPointF to;

    QRectF bounds(double unit) const;
    QList<QPointF> handlePoints() const;
    bool hits(QPointF p, double tolerance, double unit) const;
    void move(QPointF d);
    // Handle 0 drags the tail, any other the head.
    void reshape(int handle, QPointF p, double unit);
    void draw(QPainter& p, const MarkInk& ink, double unit) const;
    bool operator==(const ArrowShape& other) const;
};

} // namespace markup
