#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

namespace markup {

// The parts of the recognised text lines that a dragged rectangle takes: a line whose middle lies
// within the rectangle's height and that overlaps it by at least half its own height.
QList<QRectF> coveredTextLines(const QList<QRectF>& lines, const QRectF& rect);

// The lines a blur over `rect` paints over: the covered lines, those that share a row joined and
// stretched across the rectangle, so that a word the finder cut off a line or left out of it is
// covered with its row. None when anything readable would still show between those rows (a line
// the finder missed, a line cut by the rectangle's edge): the blur then pixelates the whole area.
QList<QRectF> blurLines(const QImage& picture, const QList<QRectF>& lines, const QRectF& rect);

// The bars that paint over one covered line, from the mark's seed so that they look the same on
// every drawing: the span they fill and one length fraction per bar (at least four bars).
struct CoverPattern {
    double span = 0;
    QList<double> bars;
};
CoverPattern coverPattern(quint64 seed, double width, double height);

} // namespace markup
