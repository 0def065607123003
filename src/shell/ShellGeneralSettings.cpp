/*
 * Passes the general settings through to three sources: the preferences for starting at login, the
 * usage reporter, and the update service. Their change signals are merged into changed(), after
 * which a listener reads the getters again. The preferences and the update service are watched
 * from construction, the reporter only from the first call that needs it.
 */
#include "shell/ShellGeneralSettings.h"

#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "shell/Preferences.h"

namespace shell {

ShellGeneralSettings::ShellGeneralSettings(Preferences& prefs, std::function<services::UsageReporter&()> usage,
                                           services::UpdateService& updates, QObject* parent)
    : GeneralSettings(parent), prefs_(prefs), usage_(std::move(usage)), updates_(updates)
{
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&prefs_, &Preferences::atLoginChanged, this, announce);
    connect(&updates_, &services::UpdateService::automaticallyChecksChanged, this, announce);
    connect(&updates_, &services::UpdateService::automaticallyDownloadsChanged, this, announce);
}

// Each method that needs the reporter comes through here, so the first of them also starts the
// watching. Until then a change of the reporter's enabled state is not announced by this object.
services::UsageReporter& ShellGeneralSettings::usage() const
{
    services::UsageReporter& reporter = usage_();
    if (!watchingUsage_) {
        // Set once so that later calls add no second connection, which would emit changed() twice
        // for one change.
        watchingUsage_ = true;
        // The getters are const, but connect() needs a non-const receiver and the lambda emits a
        // signal.
        auto* self = const_cast<ShellGeneralSettings*>(this);
        connect(&reporter, &services::UsageReporter::enabledChanged, self, [self] { Q_EMIT self->changed(); });
    }
    return reporter;
}

bool ShellGeneralSettings::atLogin() const
{
    return prefs_.atLogin();
}

std::optional<QString> ShellGeneralSettings::setAtLogin(bool on)
{
    auto done = prefs_.setAtLogin(on);
    // Only a failure yields text, the error's description; an empty optional means the setting was
    // accepted.
    if (!done)
        return done.error().description();
    return std::nullopt;
}

bool ShellGeneralSettings::usageEnabled() const
{
    return usage().enabled();
}

void ShellGeneralSettings::setUsageEnabled(bool on)
{
    usage().setEnabled(on);
}

bool ShellGeneralSettings::usageExplained() const
{
    return usage().explained();
}

void ShellGeneralSettings::explainUsage()
{
    usage().markExplained();
}

bool ShellGeneralSettings::automaticallyChecks() const
{
    return updates_.automaticallyChecks();
}

void ShellGeneralSettings::setAutomaticallyChecks(bool on)
{
    updates_.setAutomaticallyChecks(on);
}

bool ShellGeneralSettings::automaticallyDownloads() const
{
    return updates_.automaticallyDownloads();
}

void ShellGeneralSettings::setAutomaticallyDownloads(bool on)
{
    updates_.setAutomaticallyDownloads(on);
}

void ShellGeneralSettings::checkForUpdates()
{
    updates_.checkForUpdates();
}

} // namespace shell
