#pragma once

#include "settings/GeneralSettings.h"

#include <functional>

namespace services {
class UpdateService;
class UsageReporter;
} // namespace services

namespace shell {

class Preferences;

// The General pane's settings over the program's preferences, usage reporter and update service.
// The usage reporter is asked for when first needed, as the program makes it on first use.
// Main thread only.
class ShellGeneralSettings final : public settings::GeneralSettings {
    Q_OBJECT
public:
    ShellGeneralSettings(Preferences& prefs, std::function<services::UsageReporter&()> usage,
                         services::UpdateService& updates, QObject* parent = nullptr);

    bool atLogin() const override;
    std::optional<QString> setAtLogin(bool on) override;
    bool usageEnabled() const override;
    void setUsageEnabled(bool on) override;
    bool usageExplained() const override;
    void explainUsage() override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool on) override;
    bool automaticallyDownloads() const override;
    void setAutomaticallyDownloads(bool on) override;
    void checkForUpdates() override;

private:
    services::UsageReporter& usage() const;

    Preferences& prefs_;
    std::function<services::UsageReporter&()> usage_;
    services::UpdateService& updates_;
    mutable bool watchingUsage_ = false;
};

} // namespace shell
