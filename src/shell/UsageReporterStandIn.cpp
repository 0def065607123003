/*
 * Keeps the sharing switch in the stored defaults and counts check-in passes; switching and
 * starting both end in checkIn.
 */
#include "shell/UsageReporterStandIn.h"

#include "platform/Defaults.h"

namespace shell {

UsageReporter::UsageReporter(platform::Defaults& defaults, QString version, QObject* parent)
    : QObject(parent), defaults_(defaults), version_(std::move(version)),
      enabled_(defaults.boolValue(enabledKey).value_or(true))
{
}

void UsageReporter::setEnabled(bool on)
{
    // Set before the signal, so a listener that reads enabled() gets the new value.
    enabled_ = on;
    Q_EMIT enabledChanged(on);
    defaults_.setValue(enabledKey, on);
    checkIn();
}

void UsageReporter::start()
{
    checkIn();
}

void UsageReporter::checkIn()
{
    if (enabled_ && defaults_.boolValue(explainedKey).value_or(false))
        ++checkIns_;
}

} // namespace shell
