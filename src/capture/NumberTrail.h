#pragma once

#include <QDateTime>

namespace capture {

// The last step number a marked-up picture used and when it reached the clipboard, so that the next
// markup window can offer to continue the numbering.
struct NumberTrail {
    static constexpr qint64 lifetimeSeconds = 86'400;

    int last = 0;
    QDateTime made;

    // Offered only while younger than a day; a trail from the future (the clock was set back) is not.
    bool isFresh(const QDateTime& now) const
    {
        if (!made.isValid())
            return false;
        const qint64 age = made.secsTo(now);
        return age >= 0 && age < lifetimeSeconds;
    }

    bool operator==(const NumberTrail&) const = default;
};

} // namespace capture
