#pragma once

#include "area/AreaGeometry.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <vector>

namespace area {

// One display's frozen picture with, over it, the shade, the selection's outline and corner grips,
// or before a drag a crosshair at the pointer. Placed and fed by the canvas, in its top-left points;
// it never takes the mouse.
class AreaScene final : public QWidget {
    Q_OBJECT
public:
    // The picture fills `size` exactly.
    AreaScene(const QImage& frozen, QSize size, QWidget* parent = nullptr);

    // No selection yet: the whole screen lightly shaded, the crosshair through `pointer` (none: hidden).
    void showIdle(std::optional<QPointF> pointer);
    // Outside `selection` darkened, its outline, and grips on every corner but `dragged`.
    void showSelection(const QRectF& selection, QPointF dragged);

    // What is shown, for the canvas's tests and for drawing.
    const std::optional<QRectF>& selection() const { return selection_; }
    const std::vector<Grip>& grips() const { return grips_; }
    // The crosshair lines, 1 point thick on whole points; none while hidden.
    const std::optional<QRectF>& across() const { return across_; }
    const std::optional<QRectF>& down() const { return down_; }

    // Draws the scene as it stands into `painter`, which covers the scene's bounds; only `area` when
    // given.
    void paintScene(QPainter& painter, const std::optional<QRegion>& area = std::nullopt) const;

    // What the last change asked to be repainted: only where the picture differs from before.
    const QRegion& lastChange() const { return lastChange_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(QRegion area);

    QPixmap picture_;
    double shadeAlpha_ = 0.2;
    std::optional<QRectF> selection_;
    std::vector<Grip> grips_;
    std::optional<QRectF> across_;
    std::optional<QRectF> down_;
    QRegion lastChange_;
};

} // namespace area
