#pragma once

#include "prefs/SetupModel.h"

#include <QString>

#include <vector>

namespace setup {

// The guide's screens, in order.
enum class SetupScreen { welcome, access, shortcut, finale };

// The screen to show: the finale once the practice capture is made, the welcome until "Get
// started", then the step the walkthrough's state answers.
SetupScreen currentScreen(bool captured, bool started, prefs::SetupStep next);

// The screens of this run, for the progress dots: the access screen only in a replay or while the
// full window list is missing.
std::vector<SetupScreen> makePlan(bool replay, bool fullAccess);

// Which dot is the current one: the screen's place in the plan, 0 when it is not in it.
int dotIndex(const std::vector<SetupScreen>& plan, SetupScreen current);
// "Screen 2 of 4"; a plan without screens counts as one.
QString dotsLabel(const std::vector<SetupScreen>& plan, SetupScreen current);

} // namespace setup
