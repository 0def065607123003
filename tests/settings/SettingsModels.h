#pragma once

#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeGlobalHotKeys.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePasteTargetSystem.h"
#include "fakes/FakePointerWatch.h"
#include "platform/StoredKeys.h"
#include "prefs/HotKeys.h"
#include "prefs/PasteAccess.h"
#include "prefs/Preferences.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "settings/SettingsModel.h"

#include <set>
#include <utility>

// The program's own models that the settings window edits, over the in-memory platform: the hot
// keys registered, paste-back without the XTest extension, and the usage reporter's first hour
// passed, so that explaining the statistics checks in.
struct SettingsModels {
    // Combinations (key code, flags) another program holds when the hot keys start.
    using Held = std::set<std::pair<quint32, quint32>>;
    explicit SettingsModels(Held heldElsewhere = {})
    {
        hotKeySystem.heldElsewhere = std::move(heldElsewhere);
        hotkeys.start();
    }

    settings::SettingsModel settings() { return {prefs, pasteAccess, hotkeys, usage, updates, clock, clicks}; }

    fakes::FakeDefaults defaults;
    // Stored before the reporter reads it.
    const bool launchedLongAgo = [this] {
        defaults.setValue(platform::stored::usageFirstLaunch.name, 0.0);
        return true;
    }();
    fakes::FakeLoginItem loginItem;
    fakes::FakeGlobalHotKeys hotKeySystem;
    fakes::FakeKeyboardLayout layout;
    fakes::FakePasteTargetSystem pasteSystem;
    // Before paste access first asks.
    const bool withoutXTest = [this] {
        pasteSystem.postingAllowed = false;
        return true;
    }();
    fakes::FakeClock clock;
    fakes::FakePointerWatch clicks;
    prefs::Preferences prefs{defaults, loginItem};
    prefs::HotKeys hotkeys{defaults, hotKeySystem, layout};
    prefs::PasteAccess pasteAccess{pasteSystem};
    // Check-ins handed to the service, and looks at the update feed (which never answer).
    int checkIns = 0;
    int feedFetches = 0;
    services::UsageReporter usage{defaults, QStringLiteral("1.0"), clock,
                                  [] {
                                      return services::UsageSnapshot{QStringLiteral("active"), 0};
                                  },
                                  [this](const services::UsageReport&, QObject*, std::function<void(bool)> done) {
                                      ++checkIns;
                                      done(true);
                                  }};
    services::UpdateService updates{
        defaults, clock, QStringLiteral("211"), QStringLiteral("1.211"),
        [this](QObject*, std::function<void(services::UpdateFeedResult)>) { ++feedFetches; }};
};
