#pragma once

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace platform::x11 {

// Lets an event listener hand work to its owner on the main thread. The listener may still run on
// the event thread while the owner is destroyed; work that arrives after that is dropped.
class MainThreadLink {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Make the poster on the main thread; it may be called from any thread.
    Post poster() const
    {
        std::weak_ptr<const char> alive = alive_;
        return [alive](std::function<void()> work) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, work = std::move(work)] {
                    if (!alive.expired())
                        work();
                },
                Qt::QueuedConnection);
        };
    }

private:
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

} // namespace platform::x11
