#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace markup {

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
    bool operator==(const ArrowShape& other) const;
};

} // namespace markup
