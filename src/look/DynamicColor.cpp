/*
 * Resolves colours at drawing time from a light or dark scheme. The scheme comes from the nearest
 * widget that carries its own, then from the installed appearance, and last from the application
 * palette.
 */
#include "look/DynamicColor.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace look {

namespace {

const char* const schemeProperty = "quillboxColorScheme";

// The guarded pointer turns null when the appearance is destroyed, and the look then returns to
// its defaults.
QPointer<const platform::Appearance>& appearanceSlot()
{
    static QPointer<const platform::Appearance> slot;
    return slot;
}

} // namespace

QColor DynamicColor::resolve(const QWidget* widget) const
{
    return resolve(appearanceOf(widget));
}

DynamicColor makeDynamicColor(ColorProvider provider)
{
    return DynamicColor(std::move(provider));
}

DynamicColor adaptiveColor(quint32 dark, quint32 light, double alpha)
{
    return makeDynamicColor([dark, light, alpha](ColorScheme scheme) {
        QColor c = QColor::fromRgb(scheme == ColorScheme::dark ? dark : light);
        // fromRgb() ignores any alpha in the number and yields an opaque colour, so the alpha is
        // set separately.
        c.setAlphaF(float(alpha));
        return c;
    });
}

void installAppearance(const platform::Appearance* appearance)
{
    appearanceSlot() = appearance;
}

const platform::Appearance* installedAppearance()
{
    return appearanceSlot().data();
}

bool reduceMotion()
{
    const auto* a = installedAppearance();
    return a && a->reduceMotion();
}

bool reduceTransparency()
{
    const auto* a = installedAppearance();
    return !a || a->reduceTransparency();
}

void setAppearance(QWidget* widget, std::optional<ColorScheme> scheme)
{
    // Setting an invalid QVariant removes the dynamic property, which lets appearanceOf() pass
    // this widget by and ask its parents.
    widget->setProperty(schemeProperty, scheme ? QVariant(int(*scheme)) : QVariant());
    widget->update();
}

ColorScheme appearanceOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property(schemeProperty);
        // Tests for presence, not value, since a scheme whose number is 0 is also a valid choice.
        // A null widget skips the loop and gets the desktop's scheme.
        if (own.isValid())
            return ColorScheme(own.toInt());
    }
    if (const auto* a = installedAppearance())
        return a->scheme();
    return platform::schemeOf(QApplication::palette());
}

} // namespace look
