#pragma once

#include "area/AreaDrag.h"
#include "area/AreaHint.h"
#include "capture/CapturedFrame.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace area {

class AreaLabel;
class AreaLoupe;
class AreaScene;

// The content of one display's area panel: its frozen picture, the crosshair and loupe that follow
// the pointer, the selection being dragged with its size label, and the hint pill. Everything here is
// in top-left points of the canvas; the drag is in pixels of the frozen picture.
class AreaCanvas final : public QWidget {
    Q_OBJECT
public:
    // `dock`: the height the panel takes at the bottom of this screen.
    AreaCanvas(capture::FrozenDisplay frozen, QSize size, bool loupeOn, double dock, QWidget* parent = nullptr);
    ~AreaCanvas() override;

    std::function<void()> onBegin;                       // a drag began here
    std::function<void(const AreaDrag&, bool)> onFinish; // mouse-up: the drag, whether Ctrl was held
    std::function<void()> onCancel;                      // the right button

    bool carrying = false; // Space is held: the pointer carries the rectangle
    bool loupeOn;

    void refresh();
    void nudge(int dx, int dy);
    // Ignored during a drag; none clears the pointer.
    void movePointer(std::optional<QPointF> p);
    void clearPointer() { movePointer(std::nullopt); }

    const capture::FrozenDisplay& frozen() const { return frozen_; }
    const std::optional<AreaDrag>& drag() const { return drag_; }
    const std::optional<QPointF>& pointer() const { return pointer_; }
    AreaStage stage() const { return stage_; }

    // The views, for the selector and for tests.
    AreaScene* scene() const { return scene_; }
    AreaLoupe* loupe() const { return loupe_; }
    AreaLabel* label() const { return label_; }
    AreaHint* hint() const { return hint_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double pixelsPerPoint() const;
    QPointF pixelAt(QPointF p) const;
    void beginDrag(QPointF p);
    void dragTo(QPointF p);
    void placeHint(AreaStage stage, const std::optional<QRectF>& selection);

    capture::FrozenDisplay frozen_;
    AreaScene* scene_;
    AreaLoupe* loupe_;
    AreaLabel* label_;
    AreaHint* hint_;
    AreaStage stage_ = AreaStage::waiting;
    QSize hintSize_;
    double dock_;
    std::optional<AreaDrag> drag_;
    std::optional<QPointF> pointer_;
};

} // namespace area
