#pragma once

#include "platform/WorkArea.h"

namespace fakes {

// The desktop's work area as a test sets it; none at first.
class FakeWorkArea final : public platform::WorkArea {
public:
    std::optional<QRectF> current() override { return area; }

    std::optional<QRectF> area;
};

} // namespace fakes
