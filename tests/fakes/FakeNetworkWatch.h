/*
 * Keeps callbacks with their context objects and calls them when the test reports the network
 * back, skipping those whose context is gone.
 */
#pragma once

#include "platform/NetworkWatch.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace fakes {

// The network comes back when the test says so.
class FakeNetworkWatch final : public platform::NetworkWatch {
public:
    void watch(QObject* context, std::function<void()> fn) override { watchers_.push_back({context, std::move(fn)}); }

    void comeBack()
    {
        for (auto& [context, fn] : watchers_)
            if (context)
                fn();
    }
    // Entries are not removed, so watchers whose context has died still count.
    int watchers() const { return int(watchers_.size()); }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> watchers_;
};

} // namespace fakes
