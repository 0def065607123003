/*
 * Judges one armed paste from one observation at a time: paste, wait or give up, where giving up
 * is remembered and ends every later step the same way.
 */
#include "shell/PastePlan.h"

namespace shell {

std::optional<bool> PastePlan::step(std::optional<qint64> front, std::optional<quint32> frontWindow, qint64 changeCount,
                                    bool noModifierHeld, bool longEnough)
{
    if (interrupted)
        return std::nullopt;
    const auto giveUp = [this]() -> std::optional<bool> {
        interrupted = true;
        return std::nullopt;
    };
    if (clipboard && *clipboard != changeCount)
        return giveUp();
    if (!front)
        return giveUp();
    if (*front == target) {
        reached = true;
        if (frontWindow && *frontWindow == window)
            return clipboard.has_value() && noModifierHeld && longEnough;
        return giveUp();
    }
    // Passing through this process is tolerated only until the target has been in front once.
    if (*front == own && !reached)
        return false;
    return giveUp();
}

} // namespace shell
