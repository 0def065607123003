#pragma once

#include "look/DynamicColor.h"

namespace setup {

using look::DynamicColor;

// The setup guide's own colours: the same in light and dark appearance, since they are drawn over
// the scene's picture. Each is made on first use and kept.
namespace ScenePalette {
const DynamicColor& text();          // main text, keycap ink
const DynamicColor& secondaryText(); // secondary text
const DynamicColor& accent();        // primary buttons, progress, the paw print
const DynamicColor& ink();           // text on an accent-filled button
const DynamicColor& frameMarks();    // the capture marks
const DynamicColor& positive();      // granted check marks
const DynamicColor& alarm();         // problems and warnings
const DynamicColor& sceneFill();     // behind the scene's pictures
const DynamicColor& glassTint();     // the glass panel
const DynamicColor& glassSolid();    // the glass panel when transparency is reduced
// White or black at an opacity, fixed like the rest.
DynamicColor white(double alpha);
DynamicColor fixed(const QColor& colour);
} // namespace ScenePalette

} // namespace setup
