#pragma once

#include "platform/NoteWindows.h"

namespace platform::x11 {

class Connection;

// Sets the EWMH window type (notification, then utility for window managers without it) and the
// all-desktops mark on the note's X window before it is mapped: Qt has no flag for either.
class X11NoteWindows final : public NoteWindows {
public:
    explicit X11NoteWindows(Connection& requests) : requests_(requests) {}

    void markAsNotification(QWidget* window) override;

private:
    Connection& requests_;
};

} // namespace platform::x11
