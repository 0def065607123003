/*
 * Works out, without any state of its own, which screen the guide shows and which ones count
 * towards its progress.
 */
#include "setup/SetupPlan.h"

#include <algorithm>

namespace setup {

SetupScreen currentScreen(bool captured, bool started, prefs::SetupStep next)
{
    // Checked first, so a finished capture wins even when the guide was never started.
    if (captured)
        return SetupScreen::finale;
    if (!started)
        return SetupScreen::welcome;
    return next == prefs::SetupStep::access ? SetupScreen::access : SetupScreen::shortcut;
}

std::vector<SetupScreen> makePlan(bool replay, bool fullAccess)
{
    std::vector<SetupScreen> plan{SetupScreen::welcome};
    if (replay || !fullAccess)
        plan.push_back(SetupScreen::access);
    plan.push_back(SetupScreen::shortcut);
    plan.push_back(SetupScreen::finale);
    return plan;
}

int dotIndex(const std::vector<SetupScreen>& plan, SetupScreen current)
{
    const auto it = std::find(plan.begin(), plan.end(), current);
    return it == plan.end() ? 0 : int(it - plan.begin());
}

QString dotsLabel(const std::vector<SetupScreen>& plan, SetupScreen current)
{
    // A screen missing from the plan reads as the first one, since dotIndex() gives 0.
    return QStringLiteral("Screen %1 of %2").arg(dotIndex(plan, current) + 1).arg(std::max<qsizetype>(1, plan.size()));
}

} // namespace setup
