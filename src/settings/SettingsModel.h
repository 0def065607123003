#pragma once

#include "settings/AfterCaptureSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/OutputSettings.h"
#include "settings/ShortcutSettings.h"

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace settings {

// What the settings window edits and reads of the program's own models (preferences, paste access,
// hot keys, usage statistics, updates), one part per concern so that each pane gets only the parts
// it shows. The program implements the parts over those models and keeps them alive while the
// window is open.
struct SettingsModel {
    OutputSettings& output;
    AfterCaptureSettings& afterCapture;
    ShortcutSettings& shortcuts;
    GeneralSettings& general;
    // Time for the panes' waits and animations, and clicks anywhere for their information panels.
    platform::Clock& clock;
    platform::PointerWatch& pointerWatch;
};

} // namespace settings
