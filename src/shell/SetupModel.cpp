#include "shell/SetupModel.h"

namespace shell {

SetupModel::SetupModel(bool replay, QObject* parent) : QObject(parent)
{
    if (replay)
        replayStep_ = SetupStep::access;
}

SetupStep SetupModel::nextStep(bool fullAccess) const
{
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
    if (replayStep_ != SetupStep::access)
        return;
    replayStep_ = SetupStep::shortcut;
    Q_EMIT replayStepChanged(replayStep_);
}

} // namespace shell
