#pragma once

#include "look/DynamicColor.h"

// The program's adaptive colours, each with a dark and a light value. Each is made on first use and
// kept for the life of the program.
namespace look::Palette {

const DynamicColor& windowBackground();
const DynamicColor& backgroundDeep();
const DynamicColor& surface();
const DynamicColor& surfaceMuted();
const DynamicColor& border();
const DynamicColor& hairline();
const DynamicColor& textPrimary();
const DynamicColor& textStrong();
const DynamicColor& textSecondary();
const DynamicColor& textTertiary();
const DynamicColor& accentText();
const DynamicColor& accent();
const DynamicColor& onAccent();
const DynamicColor& success();
const DynamicColor& danger();
const DynamicColor& surfaceHigh();
const DynamicColor& strokeMuted();
const DynamicColor& fill09();
const DynamicColor& noteBackground();
const DynamicColor& fill13();
const DynamicColor& fill12();
const DynamicColor& white12();
const DynamicColor& fill26();
const DynamicColor& glassBorder();

} // namespace look::Palette
