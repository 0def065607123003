/*
 * Maps a pane to its title and tile look, and finds a pane from a title by comparing it with
 * title() for each entry of allSettingsPanes, so both directions share one set of strings.
 */
#include "settings/SettingsPane.h"

namespace settings {

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::capture: return QStringLiteral("Capture");
    case SettingsPane::output: return QStringLiteral("Output");
    case SettingsPane::general: break;
    }
    return QStringLiteral("General");
}

std::optional<SettingsPane> settingsPaneFromRaw(const QString& raw)
{
    // The match is exact: "Output" finds output, "output" finds nothing.
    for (SettingsPane pane : allSettingsPanes)
        if (title(pane) == raw)
            return pane;
    return std::nullopt;
}

PaneTileLook tileLook(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::capture: return {QStringLiteral("keyboard.fill"), 0xF4803A, 0xE2570B};
    case SettingsPane::output: return {QStringLiteral("folder.fill"), 0x5C9DEA, 0x2F74D0};
    case SettingsPane::general: break;
    }
    return {QStringLiteral("slider.horizontal.3"), 0x94A0AC, 0x6B7784};
}

} // namespace settings
