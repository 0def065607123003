#pragma once

#include <QFont>
#include <QWidget>

namespace picker {

// The small cap of a key glyph or word ("↩", "esc", "space") in rows and key hints.
QSizeF keyCapSize(const QString& text, const QFont& font);
void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QWidget* in);

class PickerKeyCap final : public QWidget {
    Q_OBJECT
public:
    PickerKeyCap(QString text, QFont font, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
};

} // namespace picker
