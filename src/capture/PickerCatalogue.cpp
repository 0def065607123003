/*
 * Holds the picker's list through its reads: open() and startRead() mark it as loading, and
 * arrived(), readFailed() or accessNeeded() store the outcome. The full list is kept and the
 * search is applied afresh on each call of filtered(), so arrived() and step() choose only among
 * rows that match the current query.
 */
#include "capture/PickerCatalogue.h"

#include <algorithm>

namespace capture {

void PickerCatalogue::open()
{
    query_.clear();
    sources_.clear();
    loading_ = true;
    needsScreenAccess_ = false;
    error_.reset();
}

// Unlike open(), this keeps the sources and the search text, so the earlier list stays available
// while it is read again.
void PickerCatalogue::startRead()
{
    needsScreenAccess_ = false;
    loading_ = true;
    error_.reset();
}

void PickerCatalogue::readFailed(const QString& message)
{
    sources_.clear();
    loading_ = false;
    error_ = message;
}

void PickerCatalogue::accessNeeded(bool waitingForGrant)
{
    sources_.clear();
    loading_ = false;
    needsScreenAccess_ = true;
    error_ = waitingForGrant ? waitingForGrantMessage : accessRequiredMessage;
}

std::optional<CaptureSource> PickerCatalogue::arrived(std::vector<CaptureSource> ordered,
                                                      const std::optional<QString>& keptID)
{
    sources_ = std::move(ordered);
    loading_ = false;
    const auto shown = filtered();
    if (keptID) {
        auto it = std::find_if(shown.begin(), shown.end(), [&](const CaptureSource& s) { return s.id == *keptID; });
        if (it != shown.end())
            return *it;
    }
    if (!query_.isEmpty() && !shown.empty())
        return shown.front();
    return std::nullopt;
}

std::vector<CaptureSource> PickerCatalogue::filtered() const
{
    if (query_.isEmpty())
        return sources_;
    std::vector<CaptureSource> matches;
    // The space lets a search run across both fields: title "Notes" with detail "Draft" matches
    // "notes dr".
    for (const CaptureSource& s : sources_)
        if (QString(s.title + QLatin1Char(' ') + s.detail).contains(query_, Qt::CaseInsensitive))
            matches.push_back(s);
    return matches;
}

std::optional<CaptureSource> PickerCatalogue::step(const std::optional<CaptureSource>& selected, int offset) const
{
    const auto shown = filtered();
    if (shown.empty())
        return std::nullopt;
    auto it = selected ? std::find_if(shown.begin(), shown.end(),
                                      [&](const CaptureSource& s) { return s.id == selected->id; })
                       : shown.end();
    if (it == shown.end())
        return offset > 0 ? shown.front() : shown.back();
    const auto last = static_cast<long>(shown.size()) - 1;
    // With three rows, the second selected and an offset of 5, the target 1 + 5 is held at 2, the
    // last row.
    const long target = std::clamp(static_cast<long>(it - shown.begin()) + offset, 0L, last);
    return shown[static_cast<size_t>(target)];
}

} // namespace capture
