#include "markup/StepNumbering.h"

#include "markup/MarkupDocument.h"
#include "markup/MarkupGeometry.h"

#include <cmath>

namespace markup {

QString ageLabel(double seconds)
{
    if (!(seconds >= 60))
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(static_cast<qint64>(seconds / 60)) + QStringLiteral(" min ago");
    return QString::number(static_cast<qint64>(std::min(seconds / 3600, 1e15))) + QStringLiteral(" h ago");
}

std::optional<int> MarkupDocument::lastKeptNumber() const
{
    const QRectF kept = keptArea();
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (const NumberShape* badge = it->as<NumberShape>())
            if (geometry::distanceToRect(badge->at, kept) < geometry::keptBadgeReach * unit)
                return badge->number;
    return std::nullopt;
}

std::optional<MarkupDocument::Offer> MarkupDocument::continuationOffer(const QDateTime& now,
                                                                       const capture::NumberTrail& trail) const
{
    // A trail from the future (the clock was set back) is as untrustworthy as an old one.
    if (!now.isValid() || !trail.made.isValid() || trail.made.msecsTo(now) < 0 || !trail.isFresh(now))
        return std::nullopt;
    // A damaged trail offers no number the menu could not show; this also keeps last + 1 in range.
    if (trail.last < 0 || trail.last >= highestNumber)
        return std::nullopt;
    const int n = trail.last + 1;
    if (n == firstNumber || n > firstNumberLimit())
        return std::nullopt;
    return Offer{n, ageLabel(trail.made.msecsTo(now) / 1000.0)};
}

} // namespace markup
