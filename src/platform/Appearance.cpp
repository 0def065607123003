/*
 * Sorts palettes by window colour lightness: 127 is dark, 128 is light.
 */
#include "platform/Appearance.h"

#include <QPalette>

namespace platform {

ColorScheme schemeOf(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

} // namespace platform
