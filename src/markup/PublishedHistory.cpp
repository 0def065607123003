#include "markup/PublishedHistory.h"

namespace markup {

PublishedHistory::PublishedHistory(platform::Defaults& defaults, MarkupDocument first, QObject* parent)
    : QObject(parent), defaults_(defaults), history_(std::move(first))
{
}

void PublishedHistory::assign(MarkupHistory next)
{
    const Backdrop previous = history_.current.backdrop;
    history_ = std::move(next);
    // Undo and redo come through here too, so the stored settings are those of the document shown.
    if (!(history_.current.backdrop == previous))
        storeBackdrop(defaults_, history_.current.backdrop);
    Q_EMIT changed();
}

} // namespace markup
