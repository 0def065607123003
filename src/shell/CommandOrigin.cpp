/*
 * Works from the process in front as a command starts: whether another program asked for it, and a
 * closure that arms the paste back into that program. Both ways of starting cancel the paster
 * first, so an earlier command's paste can't be left armed for the new one.
 */
#include "shell/CommandOrigin.h"

#include "platform/PasteTargetSystem.h"
#include "prefs/Preferences.h"
#include "shell/PasteTarget.h"
#include "shell/Paster.h"

namespace shell {

CommandOrigin::CommandOrigin(platform::PasteTargetSystem& targets, prefs::Preferences& preferences, Paster& paster)
    : targets_(targets), preferences_(&preferences), paster_(&paster)
{
}

std::optional<qint64> CommandOrigin::front() const
{
    return targets_.frontProcessID();
}

std::optional<qint64> CommandOrigin::originOf(std::optional<qint64> front) const
{
    if (front == targets_.ownProcessID())
        return std::nullopt;
    return front;
}

capture::CaptureDelivery::ArmPaste CommandOrigin::begin(std::optional<qint64> front, bool pasteBack)
{
    paster_->cancel();
    if (!front) {
        askedFromOutside_ = false;
        return {};
    }
    const bool outside = originOf(front).has_value();
    askedFromOutside_ = outside;
    if (!pasteBack || !outside || !preferences_->pasteIntoOrigin())
        return {};
    platform::RunningApplication app;
    app.processID = *front;
    const std::optional<PasteTarget> target = PasteTarget::forApplication(app, targets_);
    if (!target)
        return {};
    // The closure is called later with the capture's number, so it checks again that the
    // preference is still on and that both objects still exist.
    return [preferences = preferences_, paster = paster_, target = *target](int number) {
        if (!preferences || !paster || !preferences->pasteIntoOrigin())
            return;
        paster->arm(target.app, target.window, number);
    };
}

void CommandOrigin::beginFromNowhere()
{
    paster_->cancel();
    askedFromOutside_ = false;
}

} // namespace shell
