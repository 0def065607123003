/*
 * Keeps one pair of RGB values per colour and hands out a reference to the static built from it,
 * so a caller such as RoundedFill can hold on to the reference instead of a copy.
 */
#include "settings/SettingsPalette.h"

namespace settings::SettingsPalette {

using look::adaptiveColor;
using look::DynamicColor;

// Function-local statics: made once, safely, whichever thread asks first.
const DynamicColor& paneBackground()
{
    static const DynamicColor c = adaptiveColor(0x15191D, 0xFFFFFF);
    return c;
}

const DynamicColor& groupFill()
{
    static const DynamicColor c = adaptiveColor(0x1E242A, 0xF2F4F6);
    return c;
}

const DynamicColor& keyAccentFill()
{
    static const DynamicColor c = adaptiveColor(0x3D2C21, 0xFFF1E6);
    return c;
}

const DynamicColor& caution()
{
    static const DynamicColor c = adaptiveColor(0xF0B84F, 0x8F5E00);
    return c;
}

} // namespace settings::SettingsPalette
