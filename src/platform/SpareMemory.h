#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Memory kept only so that the next capture finds it ready (shared segments, crop blocks, hidden
// windows' backing stores) is given back once the program has been idle for `keepTime`: one wait for
// every keeper, restarted by any use of any of them.
//
// Five seconds: the captures of one sitting come within a second or two of each other (a repeat, the
// next area), and a resting program should hold no more than it did after its start, which is
// measured eight seconds in.
class SpareMemory {
public:
    static constexpr std::chrono::seconds keepTime{5};

    class Keeper;

    // On the thread that runs `clock`'s timers (the main thread); the clock must outlive this.
    explicit SpareMemory(Clock& clock);
    ~SpareMemory();
    SpareMemory(const SpareMemory&) = delete;
    SpareMemory& operator=(const SpareMemory&) = delete;

    // A keeper whose `drop` gives back what it keeps, called on this object's thread once the program
    // has rested; never after the handle has gone. `drop` may run while another thread uses the keeper:
    // it frees only what is spare at that moment, under the keeper's own lock. A handle may outlive
    // this object, and then does nothing.
    [[nodiscard]] std::shared_ptr<Keeper> keeper(std::function<void()> drop);

    // Something was kept or taken just now: the rest starts again. From any thread.
    void used();

    // Whether a rest is being waited for: some use since the last give-back.
    bool waiting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class SpareMemory::Keeper {
public:
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // See SpareMemory::used(). From any thread.
    void used();

private:
    friend class SpareMemory;
    Keeper(std::weak_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
    std::weak_ptr<State> state_;
    int id_;
};

} // namespace platform
