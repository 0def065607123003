#pragma once

#include "look/DynamicColor.h"

// The four adaptive colours that only the settings window uses, each made on first use and kept for
// the life of the program.
namespace settings::SettingsPalette {

const look::DynamicColor& paneBackground();
const look::DynamicColor& groupFill();
const look::DynamicColor& keyAccentFill();
const look::DynamicColor& caution();

} // namespace settings::SettingsPalette
