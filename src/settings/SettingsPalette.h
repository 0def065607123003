#pragma once

#include "shell/look/DynamicColor.h"

// The four adaptive colours that only the settings window uses, each made on first use and kept for
// the life of the program.
namespace settings::SettingsPalette {

const shell::look::DynamicColor& paneBackground();
const shell::look::DynamicColor& groupFill();
const shell::look::DynamicColor& keyAccentFill();
const shell::look::DynamicColor& caution();

} // namespace settings::SettingsPalette
