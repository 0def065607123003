#pragma once

#include "platform/Beeper.h"

namespace platform::linuxos {

// The display's bell.
class QtBeeper final : public Beeper {
public:
    void beep() override;
};

} // namespace platform::linuxos
