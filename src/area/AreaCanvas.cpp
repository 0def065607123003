/*
 * Turns mouse input over one display's frozen picture into a drag rectangle and lays out the child
 * views around it. The handlers change pointer_ and drag_, and refresh() derives from these two
 * what the scene, loupe, label and hint show and where they sit, so a change to either becomes
 * visible only through a refresh. Points become pixels on the way into the drag, in pixelAt(), and
 * pixels become points again on the way out, in refresh(). drag_ is set at the press and not reset
 * in this class; from then on movePointer() does nothing.
 */
#include "area/AreaCanvas.h"

#include "area/AreaGeometry.h"
#include "area/AreaLabel.h"
#include "area/AreaLoupe.h"
#include "area/AreaScene.h"
#include "look/DynamicColor.h"

#include <QMouseEvent>

#include <cmath>

namespace area {

// frozen_ is declared before the views, so the image they are built from is already in place when
// they are made.
AreaCanvas::AreaCanvas(capture::FrozenDisplay frozen, QSize size, bool loupeOn, double dock, QWidget* parent)
    : QWidget(parent), loupeOn(loupeOn), frozen_(std::move(frozen)), scene_(new AreaScene(frozen_.image, size, this)),
      loupe_(new AreaLoupe(frozen_.image, this)), label_(new AreaLabel(this)),
      hint_(new AreaHint(AreaStage::waiting, this)), dock_(dock)
{
    resize(size);
    look::setAppearance(this, look::ColorScheme::dark);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    loupe_->hide();
    label_->hide();
    setAccessibleName(QStringLiteral("Screen. Drag over what you want to capture."));
    // Has to follow resize(): the scale and the placements are worked out from width() and
    // height().
    refresh();
}

AreaCanvas::~AreaCanvas() = default;

// The ratio of the widths serves both axes: 2560 pixels on a canvas 1280 points wide give 2. A
// width of 0 counts as 1, which avoids a division by zero.
double AreaCanvas::pixelsPerPoint() const
{
    const double w = width() <= 1 ? 1 : width();
    return frozen_.image.width() / w;
}

void AreaCanvas::movePointer(std::optional<QPointF> p)
{
    if (drag_)
        return;
    pointer_ = p;
    refresh();
}

QPointF AreaCanvas::pixelAt(QPointF p) const
{
    // The pointer stops on the screen's last point: a drag that ends there takes in the last row or
    // column, so corner to corner is the whole screen.
    QPointF pixel = p * pixelsPerPoint();
    // With 2560 pixels on 1280 points, x = 1279 would only reach pixel 2558; here it becomes 2560.
    if (p.x() >= width() - 1)
        pixel.setX(frozen_.image.width());
    if (p.y() >= height() - 1)
        pixel.setY(frozen_.image.height());
    return pixel;
}

void AreaCanvas::beginDrag(QPointF p)
{
    pointer_ = p;
    // Set before onBegin runs, so the callback already finds the new drag in drag().
    drag_.emplace(QSizeF(frozen_.image.size()), pixelAt(p));
    if (onBegin)
        onBegin();
    refresh();
}

void AreaCanvas::dragTo(QPointF p)
{
    // A release where the last move ended changes nothing. Without this, a rectangle carried
    // against an edge, where its corner stops short of the pointer, would resize at the release
    // once carrying is off.
    if (pointer_ && *pointer_ == p)
        return;
    pointer_ = p;
    if (drag_)
        drag_->update(carrying, pixelAt(p));
}

void AreaCanvas::nudge(int dx, int dy)
{
    if (!drag_)
        return;
    drag_->nudge(dx, dy);
    refresh();
}

void AreaCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onCancel)
            onCancel();
    } else if (event->button() == Qt::LeftButton) {
        beginDrag(event->position());
    }
}

void AreaCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_) {
        // A move without the left button leaves both the drag and the pointer as they are.
        if (event->buttons() & Qt::LeftButton) {
            dragTo(event->position());
            refresh();
        }
        return;
    }
    movePointer(event->position());
}

void AreaCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release position counts too, so the drag handed on ends where the button came up.
    dragTo(event->position());
    // The selector ends the selection; nothing is redrawn here.
    if (drag_ && onFinish)
        onFinish(*drag_, event->modifiers().testFlag(Qt::ControlModifier));
}

void AreaCanvas::enterEvent(QEnterEvent* event)
{
    movePointer(event->position());
}

void AreaCanvas::leaveEvent(QEvent*)
{
    clearPointer();
}

void AreaCanvas::refresh()
{
    const double W = width();
    const double H = height();
    const double ppp = pixelsPerPoint();
    std::optional<QPoint> loupeAt;

    if (!drag_) {
        scene_->showIdle(pointer_);
        if (loupeOn && pointer_) {
            // Rounding down picks the pixel under the pointer: at scale 2, x = 100.75 is 201.5, so
            // pixel 201.
            loupe_->aim(QPoint(int(std::floor(pointer_->x() * ppp)), int(std::floor(pointer_->y() * ppp))),
                        std::nullopt);
            loupeAt = loupeFrame(std::nullopt, *pointer_, QSizeF(W, H)).toPoint();
        }
        label_->hide();
        placeHint(AreaStage::waiting, std::nullopt);
    } else {
        const QRectF R = drag_->rect();
        const QPointF A = drag_->anchor;
        const QPointF C = drag_->corner;
        const QRectF r(R.topLeft() / ppp, R.size() / ppp);
        const QPointF a = A / ppp;
        const QPointF c = C / ppp;
        scene_->showSelection(r, c);
        const QSize size = label_->update(qint64(R.width()), qint64(R.height()));
        const double w = size.width();
        const double h = size.height();
        double x;
        double y;
        if (loupeOn) {
            // The last pixel inside the selection at the dragged corner.
            const QPoint target(int(A.x() < C.x() ? C.x() - 1 : C.x()), int(A.y() < C.y() ? C.y() - 1 : C.y()));
            loupe_->aim(target, R.toRect());
            const QPointF origin = loupeFrame(a, c, QSizeF(W, H));
            loupeAt = origin.toPoint();
            x = std::max(std::min(W - 8 - w, origin.x()), 8.0);
            y = origin.y() + loupeSide + 8;
            // Below the loupe first, above it if that comes too near the bottom: with H = 720, h =
            // 24 and the loupe at 570, y = 704 would end at 728, past 712, so y becomes 538.
            if (y + h > H - 8)
                y = origin.y() - 8 - h;
        } else {
            // Diagonally outside the dragged corner.
            x = besideCorner(c.x(), 14, w, W, c.x() >= a.x());
            y = besideCorner(c.y(), 16, h, H, c.y() >= a.y());
        }
        label_->setGeometry(int(std::round(x)), int(std::round(y)), int(w), int(h));
        label_->show();
        placeHint(loupeOn ? AreaStage::fine : AreaStage::dragging, r);
    }

    if (loupeAt) {
        loupe_->move(*loupeAt);
        loupe_->show();
    } else {
        loupe_->hide();
    }
}

void AreaCanvas::placeHint(AreaStage stage, const std::optional<QRectF>& selection)
{
    // The hint is measured again only when the stage changes, or on the first call, while
    // hintSize_ is still empty.
    if (stage != stage_ || hintSize_.isEmpty()) {
        stage_ = stage;
        hint_->setStage(stage);
        hintSize_ = hint_->sizeHint();
    }
    const double x = roundAway((width() - hintSize_.width()) / 2.0);
    const double y = height() - dock_ - 28 - hintSize_.height();
    const QRectF frame(x, y, hintSize_.width(), hintSize_.height());
    hint_->setGeometry(frame.toRect());
    const QRectF margin = frame.adjusted(-20, -20, 20, 20);
    bool hidden;
    // The hint gives way to the selection during a drag and to the pointer otherwise. A selection
    // without width or height intersects nothing, so the hint stays.
    if (drag_)
        hidden = selection && margin.intersects(*selection);
    else
        hidden = pointer_ && margin.contains(*pointer_);
    hint_->setVisible(!hidden);
}

} // namespace area
