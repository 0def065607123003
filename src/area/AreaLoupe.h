#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

namespace area {

// The frozen pixels around a target, 21 × 21 of them six times enlarged on a grid, with the
// selection drawn inside, so an edge can be put on the exact pixel. 126 × 126 points.
class AreaLoupe final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cells = 21;
    static constexpr int cell = 6;

    explicit AreaLoupe(const QImage& frozen, QWidget* parent = nullptr);

    // Centres the loupe on the pixel `target` and shows `kept`, the selection (none before a drag).
    // Answers whether anything changed and a redraw is due.
    bool aim(QPoint target, std::optional<QRect> kept);

    const QRect& span() const { return span_; }
    const std::optional<QRect>& kept() const { return kept_; }
    QPoint target() const { return target_; }

    // Draws the magnified pixels into `painter`, which covers the loupe's 126 × 126 points.
    void paintMagnified(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static const QPainterPath& border();
    static void paintBorder(QPainter& painter);
    void paintCells(QPainter& painter) const;

    QImage screen_;
    QWidget* shadow_ = nullptr; // beside the loupe, under it: a shadow reaches past the loupe's edges
    QImage band_;
    QRect span_;
    std::optional<QRect> kept_;
    QPoint target_;
};

} // namespace area
