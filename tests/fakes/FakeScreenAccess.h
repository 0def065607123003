/*
 * Answers access queries from public fields and counts calls, so a test sets the outcome first and
 * reads the counters afterwards.
 */
#pragma once

#include "platform/ScreenAccess.h"

namespace fakes {

// Screen access as a test sets it; counts the prompts.
class FakeScreenAccess final : public platform::ScreenAccess {
public:
    bool preflight() override { return granted; }
    bool requestPrompt() override
    {
        ++prompts;
        // A grant sticks: with grantOnPrompt set, later preflight() calls also give true. Without
        // it, granted stays as it was.
        return grantOnPrompt ? (granted = true) : granted;
    }
    bool listsAllWindows() const override { return allWindows; }
    platform::SettingsOpening openSettings() override
    {
        ++settingsOpened;
        return settings;
    }

    bool granted = true;
    bool grantOnPrompt = false;
    bool allWindows = true;
    int prompts = 0;
    platform::SettingsOpening settings{true, {}};
    int settingsOpened = 0;
};

} // namespace fakes
