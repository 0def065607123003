#pragma once

#include "platform/SessionEvents.h"

namespace fakes {

// The test emits the signals itself.
class FakeSessionEvents final : public platform::SessionEvents {
public:
    int starts = 0;
    void start() override { ++starts; }
};

} // namespace fakes
