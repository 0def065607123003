/*
 * Keeps timers as shared entries and fires them from advance(). after() stores an entry and
 * returns a Handle to the same entry, so cancelling and firing just set flags that both sides see.
 * Finished entries stay in the list until advance() ends, which lets a callback start or cancel
 * timers while the loop runs.
 */
#include "fakes/FakeClock.h"

#include <algorithm>

namespace fakes {

class FakeClock::Handle final : public platform::Timer {
public:
    explicit Handle(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
    // Dropping the handle cancels the wait, so the caller has to keep it until the timer fires.
    ~Handle() override { cancel(); }
    void cancel() override { entry_->cancelled = true; }
    bool isActive() const override { return !entry_->cancelled && !entry_->fired && entry_->context; }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<platform::Timer> FakeClock::after(Duration d, Kind kind, QObject* context, std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    // A negative wait counts as zero. Even then the callback runs in the next advance(), not here.
    e->deadline = (kind == Kind::boot ? boot_ : monotonic_) + std::max(d, Duration::zero());
    e->kind = kind;
    e->context = context;
    e->fn = std::move(fn);
    e->order = nextOrder_++;
    entries_.push_back(e);
    return std::make_unique<Handle>(e);
}

// With a timer due at 10 ms, advance(20 ms) steps to 10, fires it and then moves the remaining 10.
// If its callback starts a 5 ms timer, that one fires at 15 in the same call.
void FakeClock::advance(Duration d)
{
    // Step from deadline to deadline so that a timer started by a firing one sees the right time.
    const Duration endMono = monotonic_ + d;
    const Duration endBoot = boot_ + d;
    for (;;) {
        std::shared_ptr<Entry> next;
        for (auto& e : entries_) {
            if (e->cancelled || e->fired || !e->context)
                continue;
            const Duration remaining = e->deadline - (e->kind == Kind::boot ? boot_ : monotonic_);
            const Duration limit = (e->kind == Kind::boot ? endBoot - boot_ : endMono - monotonic_);
            if (remaining > limit)
                continue;
            if (!next) {
                next = e;
                continue;
            }
            const Duration nextRemaining = next->deadline - (next->kind == Kind::boot ? boot_ : monotonic_);
            // Timers due at the same moment fire in the order they were started.
            if (remaining < nextRemaining || (remaining == nextRemaining && e->order < next->order))
                next = e;
        }
        if (!next)
            break;
        // After suspend() a boot deadline may already lie in the past; the clamp keeps the clocks
        // from running backwards.
        const Duration step = std::max(Duration::zero(),
                                       next->deadline - (next->kind == Kind::boot ? boot_ : monotonic_));
        monotonic_ += step;
        boot_ += step;
        wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
        // Marked before the call, so that the entry isn't picked again if the callback itself
        // advances the clock.
        next->fired = true;
        next->fn();
    }
    const Duration rest = endMono - monotonic_;
    monotonic_ = endMono;
    boot_ = endBoot;
    wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count());
    std::erase_if(entries_, [](const auto& e) { return e->cancelled || e->fired || !e->context; });
}

void FakeClock::suspend(Duration d)
{
    boot_ += d;
    wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    // Boot-clock waits that ran out during the sleep fire on wake.
    advance(Duration::zero());
}

int FakeClock::pendingTimers() const
{
    // Checks the flags because cancelled entries remain listed until the next advance().
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& e) { return !e->cancelled && !e->fired && e->context; }));
}

} // namespace fakes
