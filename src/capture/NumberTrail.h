#pragma once

#include <QDateTime>

namespace capture {

// The last step number a marked-up picture used and when it reached the clipboard, so that the next
// markup window can offer to continue the numbering.
struct NumberTrail {
    static constexpr qint64 lifetimeSeconds = 86'400;

    int last = 0;
    QDateTime made;

    // Offered only while younger than a day.
    bool isFresh(const QDateTime& now) const { return made.isValid() && made.secsTo(now) < lifetimeSeconds; }

    bool operator==(const NumberTrail&) const = default;
};

} // namespace capture
