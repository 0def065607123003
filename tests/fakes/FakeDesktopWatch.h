#pragma once

#include "platform/DesktopWatch.h"

namespace fakes {

// The test switches desktops by hand.
class FakeDesktopWatch final : public platform::DesktopWatch {
    Q_OBJECT
public:
    void switchDesktop() { Q_EMIT currentDesktopChanged(); }
};

} // namespace fakes
