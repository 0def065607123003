#pragma once

#include "capture/CaptureSource.h"

#include <QString>

#include <optional>
#include <vector>

namespace capture {

// The catalogue as the picker shows it: the ordered sources, the search text that filters them,
// whether a read runs, and the message that stands in for the list when it cannot be read.
class PickerCatalogue {
public:
    static inline const QString accessRequiredMessage = QStringLiteral(
        "Screen access is required to list windows and displays.");
    static inline const QString waitingForGrantMessage = QStringLiteral(
        "Waiting for the system to grant screen access. After enabling Quillbox, choose Try again.");

    // A session opens with nothing listed, no search and its first read about to start.
    void open();
    void startRead();
    // The read ended but its answer is not used.
    void readDropped() { loading_ = false; }
    void readFailed(const QString& message);
    void accessNeeded(bool waitingForGrant);
    // Takes the ordered sources and answers what to select: the source kept by id when it is still
    // shown, else the first match of a search, else none.
    std::optional<CaptureSource> arrived(std::vector<CaptureSource> ordered, const std::optional<QString>& keptID);
    void clearSources() { sources_.clear(); }
    void setQuery(const QString& text) { query_ = text; }

    // The sources whose title or detail contain the search text, ignoring case.
    std::vector<CaptureSource> filtered() const;
    // The shown source `offset` rows from `selected`, held at either end; from no selection (or one no
    // longer shown) the first row going down and the last going up. None when nothing is shown.
    std::optional<CaptureSource> step(const std::optional<CaptureSource>& selected, int offset) const;

    const std::vector<CaptureSource>& sources() const { return sources_; }
    const QString& query() const { return query_; }
    bool loading() const { return loading_; }
    bool needsScreenAccess() const { return needsScreenAccess_; }
    const std::optional<QString>& error() const { return error_; }

private:
    std::vector<CaptureSource> sources_;
    QString query_;
    bool loading_ = false;
    bool needsScreenAccess_ = false;
    std::optional<QString> error_;
};

} // namespace capture
