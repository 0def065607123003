#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

namespace area {

// The plate near the selection that shows its size in pixels: "1280 × 720". The canvas sets its
// frame; it never takes the mouse.
class AreaLabel final : public QWidget {
    Q_OBJECT
public:
    explicit AreaLabel(QWidget* parent = nullptr);

    // Shows the size and answers the size the label needs; redraws only when the text changes.
    QSize update(qint64 width, qint64 height);

    const QString& line() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using QWidget::update;
    QString line_;
};

} // namespace area
