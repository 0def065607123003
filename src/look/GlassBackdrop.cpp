/*
 * Paints the rounded plate behind panels and cuts windows to the same shape when transparency is
 * reduced. A backdrop fixes its form when built, whereas PlateShape asks reduceTransparency()
 * again at each resize or appearance change. pinToEdges() stacks content in the single cell of a
 * grid layout.
 */
#include "look/GlassBackdrop.h"

#include "look/Palette.h"
#include "look/Plate.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace look {

GlassBackdrop::GlassBackdrop(qreal radius, DynamicColor tint, DynamicColor solid, bool withinWindow, QWidget* parent)
    : QWidget(parent), radius_(radius), tint_(std::move(tint)), solid_(std::move(solid)), withinWindow_(withinWindow),
      form_(reduceTransparency() ? Form::solid : Form::translucent)
{
}

QColor GlassBackdrop::fill() const
{
    if (form_ == Form::solid)
        return solid_.resolve(this);
    QColor tint = tint_.resolve(this);
    // Raises a weak tint only: alpha 0.6 becomes 0.9, while 0.95 stays.
    if (!withinWindow_)
        tint.setAlphaF(std::max(tint.alphaF(), float(unblurredTintAlpha)));
    return tint;
}

void GlassBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPlate(p, QRectF(rect()), radius_, fill(),
               (form_ == Form::solid ? Palette::hairline() : Palette::glassBorder()).resolve(this));
}

namespace {

void shapeToPlate(QWidget* window, qreal radius)
{
    if (!reduceTransparency()) {
        // Needed when transparency returns, since an earlier mask would go on cutting the window.
        window->clearMask();
        return;
    }
    QPainterPath plate;
    plate.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(window->size())), radius, radius);
    // The mask is in the window's own coordinates, hence the origin at 0, 0. The curve is reduced
    // to whole pixels, so the cut edge is not smoothed.
    window->setMask(QRegion(plate.toFillPolygon().toPolygon()));
}

// Lives as the window's child.
class PlateShape final : public QObject {
public:
    PlateShape(QWidget* window, qreal radius) : QObject(window), window_(window), radius_(radius)
    {
        window->installEventFilter(this);
        // The appearance must be installed before this point for its changes to reach the window.
        // Using `this` as context ends the connection with this object.
        if (const platform::Appearance* appearance = installedAppearance())
            connect(appearance, &platform::Appearance::changed, this, [this] { shapeToPlate(window_, radius_); });
        shapeToPlate(window_, radius_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window already has its new size when the Resize event arrives.
        if (watched == window_ && event->type() == QEvent::Resize)
            shapeToPlate(window_, radius_);
        // Only watches, so the window still handles its own events.
        return false;
    }

private:
    QWidget* window_;
    qreal radius_;
};

} // namespace

void keepShapedToPlate(QWidget* window, qreal radius)
{
    // The window owns the object and deletes it. Each call adds another one, so one call per
    // window is enough.
    new PlateShape(window, radius);
}

GlassBackdrop* makeGlassBackdrop(QWidget* content, DynamicColor tint, DynamicColor solid, bool withinWindow,
                                 qreal radius)
{
    // Made without a parent, so the caller has to place or own it; `content` becomes its child.
    auto* backdrop = new GlassBackdrop(radius, std::move(tint), std::move(solid), withinWindow);
    pinToEdges(content, backdrop);
    return backdrop;
}

void pinToEdges(QWidget* view, QWidget* container)
{
    // Every view pinned here fills the container; later ones lie above earlier ones.
    auto* layout = qobject_cast<QGridLayout*>(container->layout());
    // The container should have either no layout or a grid made by an earlier call, which is then
    // reused.
    if (!layout) {
        layout = new QGridLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view, 0, 0);
    view->raise();
}

} // namespace look
