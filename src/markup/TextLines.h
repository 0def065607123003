#pragma once

#include <QList>
#include <QRectF>

namespace markup {

// The parts of the recognised text lines that a dragged rectangle takes: a line whose middle lies
// within the rectangle's height and that overlaps it by at least half its own height.
QList<QRectF> coveredTextLines(const QList<QRectF>& lines, const QRectF& rect);

// The bars that paint over one covered line, from the mark's seed so that they look the same on
// every drawing: the span they fill and one length fraction per bar (at least four bars).
struct CoverPattern {
    double span = 0;
    QList<double> bars;
};
CoverPattern coverPattern(quint64 seed, double width, double height);

} // namespace markup
