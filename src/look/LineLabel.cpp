/*
 * Paints one line of text and reports the room it needs. Setters that affect the size ask for a
 * new layout as well as a repaint. With equal digits, sizeHint and paintEvent both go through
 * forEachPiece, so the measured and the drawn width agree. Otherwise shownText cuts the line to
 * the current width when it is painted, while text_ stays whole and can grow back.
 */
#include "look/LineLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace look {

namespace {

// Fixed holds the line to its sizeHint; Preferred lets a layout shrink it to minimumSizeHint.
QSizePolicy::Policy widthPolicy(Qt::TextElideMode mode)
{
    return mode == Qt::ElideNone ? QSizePolicy::Fixed : QSizePolicy::Preferred;
}

// The system font has no switch for tabular figures in this Qt, and not every desktop font has
// them by default: the digits are placed in cells of the widest digit's advance instead.
qreal digitCell(const QFontMetricsF& m)
{
    qreal cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, m.horizontalAdvance(QChar(d)));
    return cell;
}

// ASCII digits only, the ones digitCell measures; digits of other scripts stay in the ordinary
// runs.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Runs each piece of the text with its left edge: a single digit or a stretch without digits.
template <class Piece>
qreal forEachPiece(const QString& text, const QFontMetricsF& m, Piece piece)
{
    // "12 KB" is passed on as "1", "2" and " KB". With a cell of 8 and a "1" that is 6 wide, the
    // digit starts at x + 1 and the next piece at x + 8. The result is the full width.
    const qreal cell = digitCell(m);
    qreal x = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (isDigit(text[i])) {
            const QString digit(text[i]);
            piece(digit, x + (cell - m.horizontalAdvance(digit)) / 2);
            x += cell;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !isDigit(text[end]))
            ++end;
        const QString run = text.mid(i, end - i);
        piece(run, x);
        x += m.horizontalAdvance(run);
        i = end;
    }
    return x;
}

} // namespace

QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Only the colour's address is kept, here and in setColor, so the colour must outlive the label; a
// temporary would leave it dangling.
LineLabel::LineLabel(const QString& text, const QFont& font, const DynamicColor& color, Qt::TextElideMode mode,
                     QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(&color), mode_(mode)
{
    setFont(font);
    setAccessibleName(text_);
    setSizePolicy(widthPolicy(mode), QSizePolicy::Fixed);
}

void LineLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void LineLabel::setColor(const DynamicColor& color)
{
    color_ = &color;
    update();
}

void LineLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    setSizePolicy(widthPolicy(mode), QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void LineLabel::setEqualDigits(bool on)
{
    equalDigits_ = on;
    updateGeometry();
    update();
}

QString LineLabel::shownText() const
{
    if (mode_ == Qt::ElideNone || equalDigits_)
        return text_;
    return QFontMetricsF(font_).elidedText(text_, mode_, contentsRect().width());
}

QSize LineLabel::sizeHint() const
{
    const QFontMetricsF m(font_);
    // The empty callback draws nothing; only the returned width is wanted.
    const qreal width = equalDigits_ ? forEachPiece(text_, m, [](const QString&, qreal) {})
                                     : m.horizontalAdvance(text_);
    const QMargins margins = contentsMargins();
    // Rounded up, since a width of 40.2 cut to 40 would make the line elide at its own preferred
    // size.
    return {int(std::ceil(width)) + margins.left() + margins.right(),
            int(std::ceil(m.height())) + margins.top() + margins.bottom()};
}

QSize LineLabel::minimumSizeHint() const
{
    if (mode_ == Qt::ElideNone || equalDigits_)
        return sizeHint();
    // Room for an ellipsis; the rest is given up when the line is short of space.
    const QFontMetricsF m(font_);
    const QMargins margins = contentsMargins();
    return {int(std::ceil(m.horizontalAdvance(QStringLiteral("…")))) + margins.left() + margins.right(),
            int(std::ceil(m.height())) + margins.top() + margins.bottom()};
}

void LineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_->resolve(this));
    if (!equalDigits_) {
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
        return;
    }
    const QFontMetricsF m(font_);
    const QRect r = contentsRect();
    // Drawing at a point needs the baseline: for a height of 20, a font height of 16 and an ascent
    // of 12 it lies at 2 + 12 = 14 below the top.
    const qreal baseline = r.top() + (r.height() - m.height()) / 2 + m.ascent();
    forEachPiece(text_, m, [&](const QString& piece, qreal x) { p.drawText(QPointF(r.left() + x, baseline), piece); });
}

} // namespace look
