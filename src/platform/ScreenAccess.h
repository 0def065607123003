#pragma once

#include "platform/Screen.h"

namespace platform {

// What asking for the desktop's screen access settings did.
struct SettingsOpening {
    bool opened = false; // the desktop's own settings program was started
    QString where;       // when nothing opened: where this desktop keeps the setting, to tell the user
};

// The system's side of screen access: the quick test, the prompt, and whether the window list this
// program is given holds every window.
class ScreenAccess {
public:
    virtual ~ScreenAccess() = default;

    // Whether this program may read the screen, asked without showing anything.
    virtual bool preflight() = 0;

    // Asks the user for screen access where the system has a prompt; the system's answer.
    virtual bool requestPrompt() = 0;

    // False where the window system shows this program only some of the windows, so that a full
    // catalogue cannot be had.
    virtual bool listsAllWindows() const = 0;

    // Opens the desktop's own privacy settings where the desktop names a program for them.
    virtual SettingsOpening openSettings() = 0;
};

// How a window list that would leave windows out is refused: as the user declining the full list.
inline ScreenError partialWindowListDeclined()
{
    return ScreenError{ScreenError::Kind::declined,
                       QStringLiteral("This desktop session shows only some windows to this program.")};
}

} // namespace platform
