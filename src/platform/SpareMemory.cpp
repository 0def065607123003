#include "platform/SpareMemory.h"

#include <QThread>

#include <utility>

namespace platform {

struct SpareMemory::State {
    explicit State(Clock& c) : clock(c) {}

    Clock& clock;
    QObject context; // the thread of the wait and of every drop

    std::recursive_mutex mutex; // guards the keepers, which come and go on any thread
    std::vector<std::pair<int, std::function<void()>>> keepers;
    int nextId = 0;

    // Only on the context's thread.
    Clock::Duration lastUse{};
    quint64 uses = 0;
    std::unique_ptr<Timer> wait;

    void used()
    {
        lastUse = clock.monotonic();
        ++uses;
        if (!wait)
            arm(keepTime);
    }

    void arm(Clock::Duration d)
    {
        wait = clock.after(d, Clock::Kind::monotonic, &context, [this] { rested(); });
    }

    // The wait is not restarted on every use: when it ends early it waits out the rest.
    void rested()
    {
        const Clock::Duration idle = clock.monotonic() - lastUse;
        if (idle < keepTime) {
            arm(keepTime - idle);
            return;
        }
        wait.reset();
        // Under the lock, so that a keeper that goes meanwhile on another thread waits for its drop; over
        // a copy, so that one that goes inside a drop leaves the list whole.
        std::lock_guard lock(mutex);
        // A drop may hand memory to another keeper (a picture let go returns its segment to the pool),
        // which counts as a use: that is no capture, and is given back in this same rest. Uses from
        // other threads arrive queued, never in between.
        // After the last pass, a keeper that still took something waits for the next rest.
        constexpr int passes = 3;
        for (int pass = 1; pass <= passes; ++pass) {
            const quint64 before = uses;
            const auto drops = keepers;
            for (const auto& [id, drop] : drops)
                drop();
            if (uses == before)
                return;
            if (pass < passes)
                wait.reset();
        }
    }
};

namespace {

// Queued to the wait's thread from elsewhere; dropped with the context if the state goes first.
void usedFrom(SpareMemory::State* state)
{
    if (QThread::currentThread() == state->context.thread())
        state->used();
    else
        QMetaObject::invokeMethod(
            &state->context, [state] { state->used(); }, Qt::QueuedConnection);
}

} // namespace

SpareMemory::SpareMemory(Clock& clock) : state_(std::make_shared<State>(clock)) {}

SpareMemory::~SpareMemory()
{
    state_->wait.reset();
}

std::shared_ptr<SpareMemory::Keeper> SpareMemory::keeper(std::function<void()> drop)
{
    std::lock_guard lock(state_->mutex);
    const int id = state_->nextId++;
    state_->keepers.emplace_back(id, std::move(drop));
    return std::shared_ptr<Keeper>(new Keeper(state_, id));
}

void SpareMemory::used()
{
    usedFrom(state_.get());
}

bool SpareMemory::waiting() const
{
    return state_->wait != nullptr;
}

SpareMemory::Keeper::~Keeper()
{
    if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        std::erase_if(state->keepers, [&](const auto& k) { return k.first == id_; });
    }
}

void SpareMemory::Keeper::used()
{
    if (auto state = state_.lock())
        usedFrom(state.get());
}

} // namespace platform
