#pragma once

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace prefs {
class HotKeys;
class PasteAccess;
class Preferences;
} // namespace prefs

namespace services {
class UpdateService;
class UsageReporter;
} // namespace services

namespace settings {

// The program's own models that the settings window edits; they must outlive it.
struct SettingsModel {
    prefs::Preferences& prefs;
    prefs::PasteAccess& pasteAccess;
    prefs::HotKeys& hotkeys;
    services::UsageReporter& usage;
    services::UpdateService& updates;
    // Time for the panes' waits and animations, and clicks anywhere for their information panels.
    platform::Clock& clock;
    platform::PointerWatch& pointerWatch;
};

} // namespace settings
