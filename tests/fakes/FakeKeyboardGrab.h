#pragma once

#include "platform/KeyboardGrab.h"

#include <optional>

namespace fakes {

// A keyboard grab that tests refuse or take away.
class FakeKeyboardGrab final : public platform::KeyboardGrab {
    Q_OBJECT
public:
    bool grab(quint64 window) override
    {
        ++grabs;
        if (refuse)
            return false;
        held = window;
        return true;
    }
    void release() override
    {
        if (held)
            ++releases;
        held.reset();
    }
    bool isHeld() const override { return held.has_value(); }

    // Another client takes the keyboard.
    void takeAway()
    {
        held.reset();
        Q_EMIT lost();
    }

    bool refuse = false;
    std::optional<quint64> held;
    int grabs = 0;
    int releases = 0;
};

} // namespace fakes
