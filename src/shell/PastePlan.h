#pragma once

#include <QtGlobal>

#include <optional>

namespace shell {

// The decision state of one armed paste.
struct PastePlan {
    qint64 target = 0;               // process to paste into
    qint64 own = 0;                  // this process
    quint32 window = 0;              // must be the target's front window
    std::optional<qint64> clipboard; // change count right after the capture was copied
    bool reached = false;            // the target has been in front since arming
    bool interrupted = false;        // something else came in between: given up for good

    // true: paste now; false: keep waiting; none: give up. frontWindow is only known when the front
    // process is the target.
    std::optional<bool> step(std::optional<qint64> front, std::optional<quint32> frontWindow, qint64 changeCount,
                             bool noModifierHeld, bool longEnough);

    bool operator==(const PastePlan&) const = default;
};

} // namespace shell
