/*
 * Measures and paints wrapped text, and draws thin rules. Size queries and painting each build a
 * fresh Layout for the width in question, so they agree on line breaks, and with no layout cached
 * the setters only have to ask for new geometry and a repaint. When lines are to be kept whole,
 * fontFor first picks the size that Layout then uses. Both widgets hold their colour by reference,
 * so it must outlive them.
 */
#include "look/TextBlock.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <cmath>

namespace look {

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont f;
    // Font points are 1/72 inch; ours are device-independent pixels. Pixel sizes would lose halves.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi a size of 13 becomes 9.75 font points, which is 13 pixels again. 96 also stands in
    // when there is no screen or its dpi is not positive.
    f.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 96.0));
    f.setWeight(weight);
    return f;
}

QFont serifFont(qreal size, bool italic)
{
    QFont f = systemFont(size);
    // Replaces the families but keeps the size conversion of systemFont.
    f.setFamilies({QStringLiteral("serif")});
    f.setStyleHint(QFont::Serif);
    f.setItalic(italic);
    return f;
}

// The text broken into lines for one width.
class TextBlock::Layout {
public:
    Layout(const TextBlock& block, qreal width) : layout_(block.text_, block.fontFor(width))
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout_.setTextOption(option);
        layout_.beginLayout();
        qreal y = 0;
        int count = 0;
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            // Reaching this with a valid line proves that text is left over. That extra line is
            // not counted and adds nothing to the height.
            if (block.maximumLines_ > 0 && count == block.maximumLines_) {
                // More text than lines: the last shown line ends in an ellipsis.
                line.setLineWidth(width);
                elided_ = true;
                break;
            }
            ++count;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + block.lineSpacing_;
            height_ = line.y() + line.height();
            naturalWidth_ = std::max(naturalWidth_, line.naturalTextWidth());
        }
        layout_.endLayout();
        if (elided_) {
            const QTextLine last = layout_.lineAt(count - 1);
            // Takes all the remaining text, not just this line's words, so that there is something
            // to cut at `width`. simplified() turns line breaks into spaces, which lets the text
            // after a break follow on the same line.
            lastLine_ = QFontMetricsF(layout_.font())
                            .elidedText(block.text_.mid(last.textStart()).simplified(), Qt::ElideRight, width);
            // drawText places text by its baseline, hence the ascent added to the line's top.
            lastLinePosition_ = last.position() + QPointF(0, last.ascent());
            lastLineIndex_ = count - 1;
        }
    }

    int height() const { return int(std::ceil(height_)); }
    int naturalWidth() const { return int(std::ceil(naturalWidth_)); }
    void draw(QPainter& p) const
    {
        if (!elided_) {
            layout_.draw(&p, QPointF(0, 0));
            return;
        }
        // Draws the lines before the last as laid out, then the shortened text in place of the
        // last one. The extra line in the layout is left out.
        for (int i = 0; i < lastLineIndex_; ++i)
            layout_.lineAt(i).draw(&p, QPointF(0, 0));
        p.setFont(layout_.font());
        p.drawText(lastLinePosition_, lastLine_);
    }

private:
    QTextLayout layout_;
    qreal height_ = 0;
    qreal naturalWidth_ = 0;
    bool elided_ = false;
    QString lastLine_;
    QPointF lastLinePosition_;
    int lastLineIndex_ = 0;
};

TextBlock::TextBlock(const QString& text, const QFont& font, const DynamicColor& color, qreal lineSpacing,
                     QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), lineSpacing_(lineSpacing)
{
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes parent layouts ask heightForWidth, so the block grows taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString& text)
{
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void TextBlock::setKeepsLines(bool keeps)
{
    keepsLines_ = keeps;
    updateGeometry();
    update();
}

QFont TextBlock::fontFor(qreal width) const
{
    // Unless lines are kept, the font does not depend on the width.
    if (!keepsLines_)
        return font_;
    const auto widest = [this](const QFont& font) {
        QTextLayout layout(text_, font);
        QTextOption option;
        // Breaks only where the text itself does; with the huge line width below, this measures
        // each line unwrapped.
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e6);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return widest;
    };
    // Half a point at a time, down to half the size; in a narrower place the lines wrap after all.
    QFont font = font_;
    const qreal full = font_.pointSizeF();
    // For a 12-point font this tries 12, 11.5 and so on down to 6, and stops at the first size
    // that fits. If none does, the smallest size tried remains. A font set in pixels reports -1
    // here, so the loop does not run and it is returned unchanged.
    for (qreal size = full; size >= full / 2; size -= 0.5) {
        font.setPointSizeF(size);
        if (widest(font) <= width)
            break;
    }
    return font;
}

void TextBlock::setMaximumLines(int lines)
{
    maximumLines_ = lines;
    updateGeometry();
    update();
}

int TextBlock::heightForWidth(int width) const
{
    return Layout(*this, width).height();
}

QSize TextBlock::sizeHint() const
{
    // At this width nothing wraps, so the hint is the widest line as written, rounded up so that
    // it still fits when laid out again.
    const int width = Layout(*this, 1e6).naturalWidth();
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the block as far as it likes; the height is one line at the
    // full font size.
    return {0, QFontMetrics(font_).height()};
}

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_.resolve(this));
    Layout(*this, width()).draw(p);
}

Rule::Rule(const DynamicColor& color, QWidget* parent) : QWidget(parent), color_(color)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Rule::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), color_.resolve(this));
}

} // namespace look
