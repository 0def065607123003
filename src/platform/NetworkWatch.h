#pragma once

#include <QObject>

#include <functional>

namespace platform {

// Tells when the machine has a way out to the network again. Where the system offers no way to
// know, nothing is ever reported and callers fall back on their own retries.
class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;

    // Runs fn on context's thread each time the network becomes usable, until context is destroyed.
    virtual void watch(QObject* context, std::function<void()> fn) = 0;
};

} // namespace platform
