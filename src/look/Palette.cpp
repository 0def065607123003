/*
 * Defines the named colours, each from a pair of values with the dark one first and the light one
 * second. Each function returns a reference to its own static, so the address stays the same from
 * call to call and may be kept, as LineLabel does. The choice between the two values is left to
 * the resolve call made when a widget paints. No colour is built from another, so a value that
 * occurs twice has to be changed in both places.
 */
#include "look/Palette.h"

namespace look::Palette {

// Function-local statics: made once, safely when two threads ask first at the same time.
const DynamicColor& windowBackground()
{
    static const DynamicColor c = adaptiveColor(0x15191D, 0xF7F9FA);
    return c;
}
const DynamicColor& backgroundDeep()
{
    static const DynamicColor c = adaptiveColor(0x101316, 0xEEF2F4);
    return c;
}
const DynamicColor& surface()
{
    static const DynamicColor c = adaptiveColor(0x1C2228, 0xFFFFFF);
    return c;
}
const DynamicColor& surfaceMuted()
{
    static const DynamicColor c = adaptiveColor(0x2A323A, 0xE3E9EE);
    return c;
}
const DynamicColor& border()
{
    static const DynamicColor c = adaptiveColor(0x2B333A, 0xD9E0E5);
    return c;
}
const DynamicColor& hairline()
{
    static const DynamicColor c = adaptiveColor(0x3A444D, 0xC3CCD4);
    return c;
}
const DynamicColor& textPrimary()
{
    static const DynamicColor c = adaptiveColor(0xEEF2F5, 0x1B2126);
    return c;
}
const DynamicColor& textStrong()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0x111519);
    return c;
}
const DynamicColor& textSecondary()
{
    static const DynamicColor c = adaptiveColor(0xA3ADB6, 0x56616B);
    return c;
}
const DynamicColor& textTertiary()
{
    static const DynamicColor c = adaptiveColor(0x6B757E, 0x8A949C);
    return c;
}
// Same dark value as accent, but a darker light value: 0xC2410C against 0xE8590C.
const DynamicColor& accentText()
{
    static const DynamicColor c = adaptiveColor(0xFF8A4C, 0xC2410C);
    return c;
}
const DynamicColor& accent()
{
    static const DynamicColor c = adaptiveColor(0xFF8A4C, 0xE8590C);
    return c;
}
// Runs opposite to the text colours: near black in dark, white in light.
const DynamicColor& onAccent()
{
    static const DynamicColor c = adaptiveColor(0x15191D, 0xFFFFFF);
    return c;
}
const DynamicColor& success()
{
    static const DynamicColor c = adaptiveColor(0x61C554, 0x1F7A3F);
    return c;
}
const DynamicColor& danger()
{
    static const DynamicColor c = adaptiveColor(0xFF7B72, 0xB3261E);
    return c;
}
// Differs from surface only in dark; in light both are 0xFFFFFF.
const DynamicColor& surfaceHigh()
{
    static const DynamicColor c = adaptiveColor(0x343D46, 0xFFFFFF);
    return c;
}
// Shares its light value with hairline and differs in dark.
const DynamicColor& strokeMuted()
{
    static const DynamicColor c = adaptiveColor(0x4D5863, 0xC3CCD4);
    return c;
}
// The fills use one pair, white and the light value of textPrimary, and differ only in the third
// argument.
const DynamicColor& fill09()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0x1B2126, 0.09);
    return c;
}
// The pair of windowBackground, with a third argument of 0.62.
const DynamicColor& noteBackground()
{
    static const DynamicColor c = adaptiveColor(0x15191D, 0xF7F9FA, 0.62);
    return c;
}
const DynamicColor& fill13()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0x1B2126, 0.13);
    return c;
}
const DynamicColor& fill12()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0x1B2126, 0.12);
    return c;
}
// Both values are white, so unlike fill12 it does not change between dark and light.
const DynamicColor& white12()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0xFFFFFF, 0.12);
    return c;
}
const DynamicColor& fill26()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0x1B2126, 0.26);
    return c;
}
const DynamicColor& glassBorder()
{
    static const DynamicColor c = adaptiveColor(0xFFFFFF, 0xFFFFFF, 0.18);
    return c;
}

} // namespace look::Palette
