#pragma once

#include "look/DynamicColor.h"

#include <QWidget>

namespace look {

// The backdrop of panels and windows: a rounded plate that is translucent and tinted where a
// compositing manager can show what lies behind, and solid with a hairline border when transparency
// is reduced. The form is chosen once, when the backdrop is made.
class GlassBackdrop final : public QWidget {
    Q_OBJECT
public:
    enum class Form { solid, translucent };

    // `withinWindow`: the plate blends with the window's own content rather than with what lies
    // behind the window. Both are painted over whatever is beneath the plate; a behind-window
    // backdrop shows the desktop only when its window is translucent.
    GlassBackdrop(qreal radius, DynamicColor tint, DynamicColor solid, bool withinWindow = false,
                  QWidget* parent = nullptr);

    // Nothing asks the compositing manager to blur what lies behind a window, so the tint of a
    // behind-window backdrop carries its text alone, over any picture: at least this opaque, the
    // detail text keeps 4.5:1 over black and over white in both appearances.
    static constexpr qreal unblurredTintAlpha = 0.9;

    Form form() const { return form_; }
    // The fill it draws with now.
    QColor fill() const;
    qreal radius() const { return radius_; }
    bool blendsWithinWindow() const { return withinWindow_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    DynamicColor tint_;
    DynamicColor solid_;
    bool withinWindow_;
    Form form_;
};

// A backdrop with `content` inside it, pinned to its edges.
GlassBackdrop* makeGlassBackdrop(QWidget* content, DynamicColor tint, DynamicColor solid, bool withinWindow,
                                 qreal radius);

// While a window cannot be translucent (no compositing manager), cuts it to the rounded plate of
// `radius`, so that its corners show what lies behind instead of black; clears the cut otherwise.
// Kept so from now on: again at each change of its size and whenever a compositing manager comes or
// goes.
void keepShapedToPlate(QWidget* window, qreal radius);

// Makes `view` a child of `container` that fills it.
void pinToEdges(QWidget* view, QWidget* container);

} // namespace look
