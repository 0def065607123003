/*
 * Tracks how far the setup walkthrough has come: whether it was started, which is stored, and the
 * replay step and first capture, which live in this object.
 */
#include "prefs/SetupModel.h"

#include "platform/StoredKeys.h"

namespace prefs {

SetupModel::SetupModel(platform::Defaults& defaults, bool replay, QObject* parent)
    : QObject(parent), defaults_(defaults)
{
    if (replay)
        replayStep_ = SetupStep::access;
    // The signal follows the stored value, so markStarted() emits nothing itself.
    connect(&defaults_, &platform::Defaults::changed, this, [this](const QString& key) {
        if (key == platform::stored::setupStarted.name)
            Q_EMIT startedChanged();
    });
}

bool SetupModel::started() const
{
    return defaults_.value(platform::stored::setupStarted);
}

void SetupModel::markStarted()
{
    defaults_.setValue(platform::stored::setupStarted, true);
}

SetupStep SetupModel::nextStep(bool fullAccess) const
{
    // A replay shows the access step even with full access, until continuePastAccess() moves it
    // on.
    if (!fullAccess || replayStep_ == SetupStep::access)
        return SetupStep::access;
    return SetupStep::shortcut;
}

bool SetupModel::noteCapture()
{
    // During a replay a capture made before the user has passed the access step does not count.
    if (captured_ || replayStep_ == SetupStep::access)
        return false;
    captured_ = true;
    Q_EMIT capturedChanged(true);
    return true;
}

void SetupModel::continuePastAccess()
{
    // Acts once per replay; further calls send no signal.
    if (replayStep_ != SetupStep::access)
        return;
    replayStep_ = SetupStep::shortcut;
    Q_EMIT replayStepChanged(replayStep_);
}

} // namespace prefs
