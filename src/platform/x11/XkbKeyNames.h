#pragma once

#include <QtGlobal>

#include <optional>

namespace platform::x11 {

// The model's key codes are macOS virtual key codes of the ANSI positions; the keyboard's keys are
// found by their XKB names, which say the position whatever the layout types there.
// Null for a code without a key on PC keyboards.
const char* xkbKeyName(quint32 keyCode);
std::optional<quint32> keyCodeForXkbName(const char* name);

} // namespace platform::x11
