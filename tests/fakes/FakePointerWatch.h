/*
 * Keeps one entry per outside-press subscription and queues a call to each when the test makes a
 * press. The returned handle owns the entry: destroying it ends the subscription, so the fake must
 * outlive its handles.
 */
#pragma once

#include "platform/PointerWatch.h"
#include "platform/Task.h"

#include <QPointer>

#include <map>

namespace fakes {

// Presses in other programs, made by the test with pressOutside(); delivered queued like the real ones.
class FakePointerWatch final : public platform::PointerWatch {
public:
    std::unique_ptr<Subscription> watchOutsidePresses(QObject* context, std::function<void()> onPress) override
    {
        // Ids are not reused, so a press queued for a dropped subscription cannot reach a later
        // one.
        const int id = next_++;
        watchers_[id] = {QPointer<QObject>(context), std::move(onPress)};
        return std::make_unique<Handle>(this, id);
    }

    void pressOutside()
    {
        for (auto& [id, w] : watchers_) {
            if (!w.context)
                continue;
            // Only the id is captured and looked up again on delivery, because the subscription
            // may end between the press and its queued call.
            platform::postQueued(w.context, [this, id = id] {
                auto it = watchers_.find(id);
                if (it == watchers_.end())
                    return;
                // A copy: the call may drop its own subscription.
                const auto onPress = it->second.onPress;
                onPress();
            });
        }
    }

    int watching() const { return int(watchers_.size()); }

private:
    struct Watcher {
        QPointer<QObject> context;
        std::function<void()> onPress;
    };
    class Handle final : public Subscription {
    public:
        Handle(FakePointerWatch* owner, int id) : owner_(owner), id_(id) {}
        ~Handle() override { owner_->watchers_.erase(id_); }

    private:
        FakePointerWatch* owner_;
        int id_;
    };

    std::map<int, Watcher> watchers_;
    int next_ = 1;
};

} // namespace fakes
