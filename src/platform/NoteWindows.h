#pragma once

class QWidget;

namespace platform {

// What the window manager is told about a note window before it is first shown.
class NoteWindows {
public:
    virtual ~NoteWindows() = default;

    // Marks the top-level `window` as a notification on every desktop. Call before its first show.
    virtual void markAsNotification(QWidget* window) = 0;
};

} // namespace platform
