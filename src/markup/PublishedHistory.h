#pragma once

#include "markup/MarkupHistory.h"

#include <QObject>

namespace platform {
class Defaults;
}

namespace markup {

// The undo history of one markup window as its views see it. Every change is a new history assigned
// whole, one published change, after which the stored backdrop settings follow the document shown.
class PublishedHistory : public QObject {
    Q_OBJECT
public:
    PublishedHistory(platform::Defaults& defaults, MarkupDocument first, QObject* parent = nullptr);

    const MarkupHistory& history() const { return history_; }
    const MarkupDocument& document() const { return history_.current; }

    void assign(MarkupHistory next);
    // Applies one record to a copy of the history and assigns it.
    template <class Edit>
    void record(Edit&& edit)
    {
        MarkupHistory next = history_;
        edit(next);
        assign(std::move(next));
    }

Q_SIGNALS:
    void changed();

private:
    platform::Defaults& defaults_;
    MarkupHistory history_;
};

} // namespace markup
