#pragma once

#include "platform/NoteWindows.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace fakes {

// Records the windows marked as notifications, and whether each was still hidden then.
class FakeNoteWindows final : public platform::NoteWindows {
public:
    struct Mark {
        QPointer<QWidget> window;
        bool wasVisible = false;
    };
    std::vector<Mark> marks;

    void markAsNotification(QWidget* window) override { marks.push_back({window, window->isVisible()}); }
};

} // namespace fakes
