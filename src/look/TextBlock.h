#pragma once

#include "look/DynamicColor.h"

#include <QFont>
#include <QWidget>

namespace look {

// The desktop's font at a size in points (device-independent pixels, as everywhere in the look).
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont serifFont(qreal size, bool italic = false);

// Plain text that wraps to its width, with extra space between its lines, in a palette colour.
class TextBlock final : public QWidget {
    Q_OBJECT
public:
    TextBlock(const QString& text, const QFont& font, const DynamicColor& color, qreal lineSpacing = 0,
              QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const QFont& textFont() const { return font_; }
    // Each line of the text stays one line: where the widest does not fit, the text is set smaller.
    void setKeepsLines(bool keeps);
    // The font the text is set in at `width`.
    QFont fontFor(qreal width) const;
    // At most this many lines are shown, the last one cut short with an ellipsis; 0: all of them.
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Layout;
    QString text_;
    QFont font_;
    const DynamicColor& color_;
    qreal lineSpacing_;
    int maximumLines_ = 0;
    bool keepsLines_ = false;
};

// A 1-point rule across its width.
class Rule final : public QWidget {
    Q_OBJECT
public:
    explicit Rule(const DynamicColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DynamicColor& color_;
};

} // namespace look
