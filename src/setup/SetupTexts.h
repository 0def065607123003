#pragma once

#include "look/KeyFace.h"

#include <QString>

#include <optional>

namespace platform {
class KeyboardLayout;
}

namespace setup {

// The guide's sentences that follow the shortcuts, each recomputed whenever it is drawn.

// Where the program lives, and the window list's and the repeat's shortcuts when they are set.
QString traySentence(const std::optional<look::Shortcut>& chooser, const std::optional<look::Shortcut>& repeat,
                     const platform::KeyboardLayout* layout);
// What the shortcut screen asks for: keys while the guide records, else the window list's shortcut.
QString shortcutSentence(const std::optional<look::Shortcut>& chooser, bool recording,
                         const platform::KeyboardLayout* layout);
// The status line under the keycaps.
QString statusCaption(const QString& keyProblem, bool recording);
// "Keep Ctrl + Alt + W" for a shortcut of at most three caps; "Cancel" otherwise and without one.
QString keepButtonTitle(const std::optional<look::Shortcut>& chooser, const platform::KeyboardLayout* layout);

} // namespace setup
