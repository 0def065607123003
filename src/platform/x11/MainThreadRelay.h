#pragma once

#include "platform/Task.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace platform::x11 {

// Hands work from the event thread to an object on the main thread. A listener may still be running
// while its owner is destroyed; once detached, the relay posts nothing more.
class MainThreadRelay {
public:
    explicit MainThreadRelay(QObject* target) : target_(target) {}

    void post(std::function<void()> fn)
    {
        std::lock_guard lock(mutex_);
        if (target_)
            postQueued(target_, std::move(fn));
    }

    // Called by the owner before it goes; waits for a post in progress.
    void detach()
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* target_;
};

} // namespace platform::x11
