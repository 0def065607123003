/*
 * Supplies colours that ignore the light or dark scheme. Named ones are built once and returned by
 * reference; white() and fixed() build a new value on each call.
 */
#include "setup/ScenePalette.h"

namespace setup::ScenePalette {

namespace {

// Allocates on each call, so it belongs only in the static initialisers below. The object is never
// deleted, which keeps the references valid even during static destruction at exit.
const DynamicColor& kept(double r, double g, double b, double a = 1.0)
{
    return *new DynamicColor(fixed(QColor::fromRgbF(float(r), float(g), float(b), float(a))));
}

} // namespace

// The colour is captured by value, so the result does not depend on the argument's lifetime.
DynamicColor fixed(const QColor& colour)
{
    return DynamicColor([colour](look::ColorScheme) { return colour; });
}

// Alpha runs from 0, fully transparent, to 1, opaque.
DynamicColor white(double alpha)
{
    return fixed(QColor::fromRgbF(1, 1, 1, float(alpha)));
}

// Function statics: made once, on first use, safely from any thread.
const DynamicColor& text()
{
    static const DynamicColor& c = kept(0.957, 0.965, 0.969);
    return c;
}
const DynamicColor& secondaryText()
{
    static const DynamicColor& c = kept(0.784, 0.816, 0.839);
    return c;
}
const DynamicColor& accent()
{
    static const DynamicColor& c = kept(1, 0.541, 0.298);
    return c;
}
const DynamicColor& ink()
{
    static const DynamicColor& c = kept(0.082, 0.098, 0.114);
    return c;
}
const DynamicColor& frameMarks()
{
    static const DynamicColor& c = kept(0.761, 0.255, 0.047);
    return c;
}
const DynamicColor& positive()
{
    static const DynamicColor& c = kept(0.56, 0.89, 0.6);
    return c;
}
const DynamicColor& alarm()
{
    static const DynamicColor& c = kept(1, 0.6, 0.57);
    return c;
}
const DynamicColor& sceneFill()
{
    static const DynamicColor& c = kept(0.706, 0.808, 0.82);
    return c;
}
const DynamicColor& glassTint()
{
    static const DynamicColor& c = kept(0.051, 0.082, 0.106, 0.76);
    return c;
}
const DynamicColor& glassSolid()
{
    static const DynamicColor& c = kept(0.082, 0.098, 0.114);
    return c;
}

} // namespace setup::ScenePalette
