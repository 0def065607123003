#pragma once

#include "area/AreaSelector.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
struct ScreenInfo;
struct Services;
} // namespace platform

namespace area {

// The screens the selector covers: `displays` (the display each screen shows, as the freeze names
// them) beside `frames` (the same screens in the same order, global points), each screen's available
// part being its frame inside the desktop's work area. A work area that misses a screen leaves it whole.
std::vector<AreaScreen> areaScreens(const std::vector<platform::ScreenInfo>& displays, const std::vector<QRect>& frames,
                                    const std::optional<QRectF>& workArea);

// The screens as they stand now. Main thread.
std::vector<AreaScreen> currentAreaScreens(const platform::Services& services);

// A selection over `frozen` on the screens as they stand, with the keyboard, layout and settings of
// `services` and the pointer where it is now. The owner keeps it until `finish` has run and calls
// begin().
std::unique_ptr<AreaSelector> makeAreaSelector(std::vector<capture::FrozenDisplay> frozen,
                                               const platform::Services& services, const capture::CaptureEngine& engine,
                                               AreaSelector::Finish finish);

} // namespace area
