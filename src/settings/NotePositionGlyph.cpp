/*
 * Draws a small screen outline with a bar near its top edge, and builds a checkable segment button
 * around that drawing. The bar is placed relative to the glyph's own corner, so painting first
 * moves the painter to where the glyph goes. The button's selection lives both in the segment
 * style and in the checked state: setSelected writes the two together, while painting reads the
 * style's.
 */
#include "settings/NotePositionGlyph.h"

#include "look/Palette.h"
#include "look/TextBlock.h"
#include "settings/ButtonFaces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

namespace settings {

namespace Palette = look::Palette;

namespace {

constexpr QSizeF glyphSize{18, 13};
constexpr double glyphSpacing = 6;

} // namespace

QRectF notePositionBar(prefs::NotePosition position)
{
    // In the 18 wide glyph the bar starts at 2.5 for left, (18 - 5.5) / 2 = 6.25 for center and 18
    // - 2.5 - 5.5 = 10 for right, so both sides keep the same margin.
    constexpr double width = 5.5;
    constexpr double inset = 2.5;
    double x = inset;
    if (position == prefs::NotePosition::center)
        x = (glyphSize.width() - width) / 2;
    else if (position == prefs::NotePosition::right)
        x = glyphSize.width() - inset - width;
    return {x, inset, width, 2};
}

void paintNotePositionGlyph(QPainter& p, const QPointF& topLeft, prefs::NotePosition position, const QColor& colour)
{
    // The saved state undoes the move below; paintEvent goes on to draw its text in widget
    // coordinates with the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(topLeft);
    p.setPen(QPen(colour, 1.2));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so insetting by 0.6, half the pen's 1.2, keeps the outline
    // inside the glyph.
    p.drawRoundedRect(QRectF(QPointF(0, 0), glyphSize).adjusted(0.6, 0.6, -0.6, -0.6), 1.9, 1.9);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(notePositionBar(position), 1, 1);
    p.restore();
}

QString NotePositionButton::title(prefs::NotePosition position)
{
    switch (position) {
    case prefs::NotePosition::left: return QStringLiteral("Left");
    case prefs::NotePosition::center: return QStringLiteral("Center");
    case prefs::NotePosition::right: return QStringLiteral("Right");
    }
    // A position that matches no case gets an empty title.
    return {};
}

NotePositionButton::NotePositionButton(prefs::NotePosition position, QWidget* parent)
    : QPushButton(title(position), parent), position_(position)
{
    // Checked is what assistive technology reads as the selected choice.
    setCheckable(true);
    style_ = SegmentStyle::apply(this, false, 10);
    // Gives "Top left" and the like, since the visible "Left" alone does not say where on the
    // screen.
    setAccessibleName(QStringLiteral("Top ") + title(position).toLower());
}

bool NotePositionButton::isSelected() const
{
    // The style is asked, not isChecked(): a click toggles a checkable button by itself, before
    // setSelected has settled the choice.
    return style_->selected();
}

void NotePositionButton::setSelected(bool selected)
{
    style_->setSelected(selected);
    setChecked(selected);
    update();
}

QSize NotePositionButton::sizeHint() const
{
    const QSize label = QPushButton::sizeHint();
    // The base hint covers the text only; the glyph and its gap add 18 + 6 = 24, rounded up so
    // that a fraction would not be cut off.
    return {label.width() + int(std::ceil(glyphSize.width() + glyphSpacing)), label.height()};
}

void NotePositionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The segment's face without its label; the label is the glyph and the text side by side.
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the option's copy is cleared, so the style draws no label while text() still serves the
    // measuring and drawing below.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);

    const QColor colour = (isSelected() ? Palette::textPrimary() : Palette::textSecondary()).resolve(this);
    const QFont font = look::systemFont(12, QFont::Medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double total = glyphSize.width() + glyphSpacing + textWidth;
    // Glyph, gap and text are centred as one: with a width of 100 and text of 30 the total is 54,
    // the glyph starts at 23 and the text at 47.
    const double left = (width() - total) / 2;
    paintNotePositionGlyph(p, QPointF(left, (height() - glyphSize.height()) / 2), position_, colour);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(left + glyphSize.width() + glyphSpacing, 0, textWidth + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace settings
