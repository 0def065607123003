/*
 * Paints a rounded plate behind content, translucent or solid, and stacks widgets so that they
 * fill one container. makeGlassBackdrop joins the two: it creates the backdrop without a parent
 * and pins the content into it, so the caller has to place or own the result.
 */
#include "shell/look/GlassBackdrop.h"

#include "shell/look/Palette.h"
#include "shell/look/Plate.h"

#include <QPainter>
#include <QGridLayout>

namespace shell::look {

// Reduced transparency selects the solid form at construction.
GlassBackdrop::GlassBackdrop(qreal radius, DynamicColor tint, DynamicColor solid, bool withinWindow, QWidget* parent)
    : QWidget(parent),
      radius_(radius),
      tint_(std::move(tint)),
      solid_(std::move(solid)),
      withinWindow_(withinWindow),
      form_(reduceTransparency() ? Form::solid : Form::translucent)
{
}

void GlassBackdrop::paintEvent(QPaintEvent*)
{
    const bool solid = form_ == Form::solid;
    QPainter p(this);
    // Colours are resolved at each paint, so a repaint picks up the current appearance.
    paintPlate(p, QRectF(rect()), radius_, (solid ? solid_ : tint_).resolve(this),
               (solid ? Palette::hairline() : Palette::glassBorder()).resolve(this));
}

GlassBackdrop* makeGlassBackdrop(QWidget* content, DynamicColor tint, DynamicColor solid, bool withinWindow,
                                 qreal radius)
{
    auto* backdrop = new GlassBackdrop(radius, std::move(tint), std::move(solid), withinWindow);
    pinToEdges(content, backdrop);
    return backdrop;
}

void pinToEdges(QWidget* view, QWidget* container)
{
    // Every view pinned here fills the container; later ones lie above earlier ones.
    auto* layout = qobject_cast<QGridLayout*>(container->layout());
    // The first pin makes the grid and later ones share its single cell. The container must not
    // have a layout of another kind, since Qt does not install a second one.
    if (!layout) {
        layout = new QGridLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view, 0, 0);
    view->raise();
}

} // namespace shell::look
