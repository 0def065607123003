#pragma once

#include "platform/LoginItem.h"

#include <optional>
#include <vector>

namespace fakes {

// The login item in memory. Tests script a refusal and a system that answers otherwise than asked.
class FakeLoginItem final : public platform::LoginItem {
public:
    bool isEnabled() const override
    {
        ++reads;
        return enabled;
    }
    platform::Expected<platform::Done, platform::LoginItemError> setEnabled(bool on) override
    {
        requests.push_back(on);
        if (failure)
            return platform::unexpected(*failure);
        enabled = systemAnswer ? *systemAnswer : on;
        return platform::Done{};
    }

    bool enabled = false;
    std::optional<platform::LoginItemError> failure;
    std::optional<bool> systemAnswer; // when set, the state the system ends in whatever was asked
    std::vector<bool> requests;
    mutable int reads = 0;
};

} // namespace fakes
