#pragma once

#include "platform/Appearance.h"

#include <QColor>

#include <functional>
#include <optional>

class QWidget;

namespace look {

using platform::ColorScheme;

// Answers the colour to draw for the appearance in force at that moment.
using ColorProvider = std::function<QColor(ColorScheme)>;

// A colour that is resolved each time it is drawn, so a change of appearance takes effect without
// rebuilding anything.
class DynamicColor {
public:
    explicit DynamicColor(ColorProvider provider) : provider_(std::move(provider)) {}

    QColor resolve(ColorScheme scheme) const { return provider_(scheme); }
    // For drawing in `widget`, in the appearance that widget is drawn with.
    QColor resolve(const QWidget* widget) const;

private:
    ColorProvider provider_;
};

DynamicColor makeDynamicColor(ColorProvider provider);

// A dark and a light 0xRRGGBB value with one alpha.
DynamicColor adaptiveColor(quint32 dark, quint32 light, double alpha = 1.0);

// The desktop appearance that the whole look follows; installed once by the owner of the program's
// services, which keeps it alive. Until then the look follows the application palette, animates,
// and draws backdrops solid (translucency needs a compositing manager, which is not known yet).
void installAppearance(const platform::Appearance* appearance);
const platform::Appearance* installedAppearance();
bool reduceMotion();
bool reduceTransparency();

// Gives a view (and its children) an appearance of its own; none returns it to the desktop's.
void setAppearance(QWidget* widget, std::optional<ColorScheme> scheme);
// The appearance `widget` is drawn with.
ColorScheme appearanceOf(const QWidget* widget);

} // namespace look
