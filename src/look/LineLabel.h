#pragma once

#include "look/DynamicColor.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace look {

// A tooltip that shows `text` as it stands: Qt guesses whether a tooltip is rich text, and a name
// such as "<b>notes</b>.txt" would be drawn as markup.
QString plainToolTip(const QString& text);

// One line of plain text in a palette colour, cut to the width it gets where `mode` says (or never, at
// Qt::ElideNone, when it keeps its full width), inside its contents margins. Texts from other
// programs are painted, never read as rich text.
class LineLabel final : public QWidget {
    Q_OBJECT
public:
    LineLabel(const QString& text, const QFont& font, const DynamicColor& color, Qt::TextElideMode mode,
              QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QFont& textFont() const { return font_; }
    const DynamicColor& color() const { return *color_; }
    void setColor(const DynamicColor& color);
    Qt::TextElideMode elideMode() const { return mode_; }
    void setElideMode(Qt::TextElideMode mode);
    // Every digit in a cell as wide as the widest one, so that a count or a size keeps its width
    // and its digits their columns as it changes. Such a line is never cut.
    void setEqualDigits(bool on);
    bool equalDigits() const { return equalDigits_; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    const DynamicColor* color_;
    Qt::TextElideMode mode_;
    bool equalDigits_ = false;
};

} // namespace look
