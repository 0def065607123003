#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

namespace markup {

// The recognised lines of text as the picture's rows of ink: each line grown along its row over
// the picture's own ink (pixels apart from the row's ground) across gaps of a few glyphs, up and
// down to the ends of its glyphs, and by a margin into the clear pixels around them, never into
// the ink of the rows above and below. A text engine cuts a line at wide spaces and trims what it
// takes for noise; a line taken to blur must reach every glyph. Lines that grow into one row are
// one, in the order their first line came. A line with no ink under it stays as it is.
QList<QRectF> inkRows(const QImage& picture, const QList<QRectF>& lines);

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
