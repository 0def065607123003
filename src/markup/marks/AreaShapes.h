#pragma once

#include "markup/marks/MarkInk.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace markup {

// What box, highlight and blur share: a stored rectangle with its four corner handles (top-left
// first, clockwise), reshaped about the corner opposite the dragged one.
struct RectArea {
    QRectF rect;

    QRectF bounds(double) const { return rect; }
    QList<QPointF> handlePoints() const;
    void move(QPointF d) { rect.translate(d); }
    // About the opposite corner, each side at least the minimum.
    void reshape(int handle, QPointF p, double unit);
};

// A rectangular outline; only a band around the outline reacts to the pointer.
struct BoxShape : RectArea {
    bool hits(QPointF p, double tolerance, double unit) const;
    void draw(QPainter& p, const MarkInk& ink, double unit) const;
    bool operator==(const BoxShape& other) const;
};

// A translucent area.
struct HighlightShape : RectArea {
    bool hits(QPointF p, double tolerance, double unit) const;
    void draw(QPainter& p, const MarkInk& ink, double unit) const;
    bool operator==(const HighlightShape& other) const;
};

// A text label in `frame` with its font size in pixels; it scales uniformly about the opposite corner.
struct TextShape {
    QString text;
    QRectF frame;
    double size = 0;

    QRectF bounds(double) const { return frame; }
    QList<QPointF> handlePoints() const;
    bool hits(QPointF p, double tolerance, double unit) const;
    void move(QPointF d) { frame.translate(d); }
    void reshape(int handle, QPointF p, double unit);
    void draw(QPainter& p, const MarkInk& ink, double unit) const;
    bool operator==(const TextShape& other) const;
};

// An area to obscure, with the recognised text-line boxes inside it; `cover` paints it over instead of
// blurring; `seed` keeps its pixelation and bar pattern the same on every drawing.
struct BlurShape : RectArea {
    QList<QRectF> lines;
    bool cover = false;
    quint64 seed = 0;

    bool hits(QPointF p, double tolerance, double unit) const;
    void move(QPointF d);
    // The lines no longer fit the new rectangle: they are left for the canvas to find again.
    void reshape(int handle, QPointF p, double unit);
    bool operator==(const BlurShape& other) const;
};

} // namespace markup
