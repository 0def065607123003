#pragma once

#include "shell/look/DynamicColor.h"

#include <QFont>
#include <QWidget>

namespace markup {

// One line of plain text in a palette colour, cut where it does not fit (or never, at Qt::ElideNone,
// when it keeps its full width). Texts from other programs are painted, never read as rich text.
class LineLabel final : public QWidget {
    Q_OBJECT
public:
    LineLabel(const QFont& font, const shell::look::DynamicColor& color, Qt::TextElideMode elide,
              QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const shell::look::DynamicColor& color);
    // The text as painted at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    const shell::look::DynamicColor* color_;
    Qt::TextElideMode elide_;
    QString text_;
};

} // namespace markup
