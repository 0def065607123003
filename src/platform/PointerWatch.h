#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Mouse-button presses that go to other programs' windows; they still reach those programs.
class PointerWatch {
public:
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };

    virtual ~PointerWatch() = default;

    // onPress runs queued on context's thread for each press of a mouse button (not the wheel) outside
    // this program's windows, until the subscription is dropped or context is destroyed.
    [[nodiscard]] virtual std::unique_ptr<Subscription> watchOutsidePresses(QObject* context,
                                                                            std::function<void()> onPress) = 0;
};

} // namespace platform
