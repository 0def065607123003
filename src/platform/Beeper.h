#pragma once

namespace platform {

// The system's alert sound, for an action the program refuses.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

} // namespace platform
