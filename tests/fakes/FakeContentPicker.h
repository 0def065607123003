/*
 * Lets a test answer a pick by hand. pick() puts the context and callback into a shared state
 * owned by the returned session, and the picker keeps just a weak reference, so dropping the
 * session ends the pick. The choosing, cancelling and refusing methods go through answer(), which
 * queues the callback.
 */
#pragma once

#include "platform/ContentPicker.h"
#include "platform/Task.h"

#include <QPointer>

#include <memory>

namespace fakes {

// The test plays the user: it answers the running pick, which reaches the caller through the queue.
class FakeContentPicker final : public platform::ContentPicker {
public:
    using Pick = platform::ContentPicker::Pick;

    std::unique_ptr<Session> pick(QObject* context, std::function<void(Result)> done) override
    {
        ++picks;
        auto state = std::make_shared<Running>(Running{context, std::move(done)});
        running_ = state;
        return std::make_unique<Handle>(state);
    }

    // Whether a pick runs whose session is still held.
    bool isPicking() const { return !running_.expired(); }

    void chooseWindow(quint32 window, QPointF point = {}) { answer(Pick{Pick::Kind::window, window, point}); }
    void chooseDisplay(QPointF point) { answer(Pick{Pick::Kind::display, 0, point}); }
    void cancel() { answer(Pick{}); }
    void refuse(platform::ScreenError error) { answer(platform::unexpected(std::move(error))); }

    int picks = 0;

private:
    struct Running {
        QPointer<QObject> context;
        std::function<void(Result)> done;
    };
    // While a session is held isPicking() stays true, even after its answer was delivered.
    class Handle final : public Session {
    public:
        explicit Handle(std::shared_ptr<Running> state) : state_(std::move(state)) {}

    private:
        std::shared_ptr<Running> state_;
    };

    void answer(Result result)
    {
        auto state = running_.lock();
        if (!state || !state->context)
            return;
        // Weak, so a queued answer doesn't keep the pick alive: a caller that drops its session
        // first is not called.
        std::weak_ptr<Running> weak = state;
        platform::postQueued(state->context, [weak, result = std::move(result)] {
            // The callback is taken out before it runs, so a second queued answer finds none.
            if (auto s = weak.lock(); s && s->done)
                std::exchange(s->done, nullptr)(result);
        });
    }

    std::weak_ptr<Running> running_;
};

} // namespace fakes
