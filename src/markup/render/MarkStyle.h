#pragma once

#include "markup/Mark.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

class QPainter;

namespace markup {

// Fills blur marks set to cover, and any blur whose patch cannot be made.
inline const QColor coverColor = QColor::fromRgbF(0.137f, 0.165f, 0.192f);
// The frame and handles of the selected mark.
inline const QColor selectionColor = QColor::fromRgbF(0.184f, 0.49f, 0.965f);

// A mark's colour and the colour of text drawn on it.
QColor markFill(MarkColor color);
QColor markTextColor(MarkColor color);

// Mark lengths, in layout units.
namespace style {
inline constexpr double strokeWidth = 3.5;
inline constexpr double underStrokeWidth = strokeWidth + 3;
inline constexpr double badgeRing = 2.5;
inline constexpr double arrowHead = 13;
inline constexpr double arrowHeadAngle = 0.5;
inline constexpr double boxCorner = 5;
inline constexpr double highlightCorner = 2;
inline constexpr double highlightAlpha = 0.36;
inline constexpr double textMargin = 2.5;
} // namespace style

// A rectangle with rounded corners as a path.
QPainterPath roundedPath(const QRectF& r, double radius);

// Strokes the path in white at the under-stroke width, then in the colour at the stroke width,
// with round caps and joins.
void strokeWithOutline(QPainter& p, const QPainterPath& path, const QColor& color, double unit);

// Text of marks in the font shipped with the program (Inter), so that a picture is drawn the same on
// every machine. Glyphs are unhinted outlines, so any pixel size, fractional too, keeps its shape.
enum class MarkWeight { semibold, bold };
// The measured size of one line of text: its advance and the font's line height.
QSizeF markTextSize(const QString& text, MarkWeight weight, double pixelSize);
// The font of mark text for a widget that shows it at this pixel size.
QFont markTextFont(MarkWeight weight, int pixelSize);
// Fills the text with the top-left of its measured box at `topLeft`.
void drawMarkText(QPainter& p, const QString& text, MarkWeight weight, double pixelSize, QPointF topLeft,
                  const QColor& color);

} // namespace markup
