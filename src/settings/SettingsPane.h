#pragma once

#include <QString>

#include <array>
#include <optional>

namespace settings {

// The panes in the sidebar's order.
enum class SettingsPane { capture, output, general };

inline constexpr std::array<SettingsPane, 3> allSettingsPanes{SettingsPane::capture, SettingsPane::output,
                                                              SettingsPane::general};

// The pane's title, which is also its raw value.
QString title(SettingsPane pane);
std::optional<SettingsPane> settingsPaneFromRaw(const QString& raw);

// The look of the pane's sidebar tile: a symbol over a top-to-bottom gradient (0xRRGGBB, both
// appearances).
struct PaneTileLook {
    QString symbol;
    quint32 top;
    quint32 bottom;
};
PaneTileLook tileLook(SettingsPane pane);

} // namespace settings
