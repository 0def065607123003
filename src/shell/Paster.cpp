/*
 * Waits until the armed application and window are in front again, then posts at most one paste
 * per wait. arm sets up the plan and a WaitLoop, whose timer polls the system and hands each
 * observation to PastePlan, while activation signals mark the plan between polls. The operation,
 * plan and pending members describe the newest arming; a loop carries its own application and
 * deadline, so a cancelled one can run out beside its successor.
 */
#include "shell/Paster.h"

#include "look/KeyFace.h"
#include "platform/Clipboard.h"
#include "platform/PasteTargetSystem.h"

namespace shell {

struct Paster::WaitLoop {
    platform::CancelToken token;
    qint64 capture = 0;
    platform::RunningApplication app;
    quint32 window = 0;
    // A point in monotonic time, not a length, as is inFrontSince below.
    platform::Clock::Duration deadline{};
    std::optional<platform::Clock::Duration> inFrontSince;
    std::unique_ptr<platform::Timer> sleep;
};

Paster::Paster(platform::PasteTargetSystem& system, platform::Clipboard& clipboard, platform::Clock& clock,
               const platform::KeyboardLayout* layout, QObject* parent)
    : QObject(parent), system_(system), clipboard_(clipboard), clock_(clock), layout_(layout)
{
}

Paster::~Paster() = default;

void Paster::arm(const std::optional<platform::RunningApplication>& app, quint32 window, qint64 capture)
{
    cancel();
    if (!app || !system_.isRunning(app->processID))
        return;
    const qint64 target = app->processID;
    operation = capture;
    activations_ = connect(
        &system_, &platform::PasteTargetSystem::applicationActivated, this,
        [this, capture](std::optional<qint64> processID) { applicationActivated(processID, capture); });
    const Observations seen = observe(target);
    const qint64 own = system_.ownProcessID();
    // The clipboard count starts empty, and step answers false with the target window in front
    // until it is filled in. Arming while no process or a third one is in front starts out
    // interrupted.
    plan = PastePlan{target,
                     own,
                     window,
                     std::nullopt,
                     seen.front == target,
                     !seen.front || (*seen.front != target && *seen.front != own)};
    // Tests for no answer, not for false: false means wait and lets the arming go on.
    if (!plan->step(seen.front, seen.frontWindow, seen.changeCount, seen.noModifierHeld, false)) {
        reset();
        return;
    }
    auto loop = std::make_shared<WaitLoop>();
    loop->capture = capture;
    loop->app = *app;
    loop->window = window;
    loop->deadline = clock_.monotonic() + deadlineAfterArming;
    pending = platform::TaskHandle(loop->token);
    loops_.push_back(loop);
    schedulePoll(loop, platform::Clock::Duration::zero());
}

void Paster::reset()
{
    operation.reset();
    pending.reset();
    plan.reset();
    disconnect(activations_);
    activations_ = {};
}

void Paster::cancel()
{
    // A loop left uncancelled would meet the next arming's plan at its next poll and carry on with
    // it.
    if (pending)
        pending->cancel();
    reset();
}

Paster::Observations Paster::observe(qint64 target)
{
    Observations seen;
    seen.front = system_.frontProcessID();
    if (seen.front == target)
        seen.frontWindow = system_.frontWindowNumber(target);
    seen.changeCount = clipboard_.changeCount();
    seen.noModifierHeld = !system_.modifierHeld();
    return seen;
}

// Notices switches that fall between two polls: another application in front for 5 ms would escape
// the 20 ms polling, yet still interrupts the plan here.
void Paster::applicationActivated(std::optional<qint64> processID, qint64 capture)
{
    if (operation != capture || !plan)
        return;
    if (!processID)
        plan->interrupted = true;
    else if (*processID == plan->target)
        plan->reached = true;
    else if (*processID == plan->own && !plan->reached)
        return;
    else
        plan->interrupted = true;
}

void Paster::poll(const std::shared_ptr<WaitLoop>& loop)
{
    const auto now = clock_.monotonic();
    if (loop->token.isCancelled() || now >= loop->deadline)
        return finish(loop);
    const Observations seen = observe(loop->app.processID);
    // X11's focus passes through "no window" between two windows: an empty answer is no change of
    // application yet, so the next poll asks again (the deadline still holds).
    if (!seen.front && plan && !plan->interrupted)
        return schedulePoll(loop, pollInterval);
    if (seen.front == loop->app.processID && !loop->inFrontSince)
        loop->inFrontSince = now;
    // A target first seen in front 300 ms after arming qualifies from 420 ms on. One first seen at
    // 1380 ms or later never does, since the deadline at 1500 ms is checked first.
    const bool longEnough = loop->inFrontSince && now >= *loop->inFrontSince + settleTime;
    if (!plan)
        return finish(loop);
    const std::optional<bool> decision = plan->step(seen.front, seen.frontWindow, seen.changeCount, seen.noModifierHeld,
                                                    longEnough);
    if (decision == false)
        return schedulePoll(loop, pollInterval);
    if (decision == true)
        postPaste(loop->app, loop->deadline);
    finish(loop);
}

void Paster::schedulePoll(const std::shared_ptr<WaitLoop>& loop, platform::Clock::Duration delay)
{
    // The loop owns its timer, so a strong pointer in the timer's callback could keep both alive
    // forever. The locked copy keeps the loop alive while poll runs, even after finish drops it
    // from loops_.
    std::weak_ptr<WaitLoop> weak = loop;
    loop->sleep = clock_.after(delay, platform::Clock::Kind::monotonic, this, [this, weak] {
        if (auto running = weak.lock())
            poll(running);
    });
}

void Paster::finish(const std::shared_ptr<WaitLoop>& loop)
{
    // A newer arming owns the paster now: leave it alone.
    if (operation == loop->capture)
        reset();
    std::erase(loops_, loop);
}

void Paster::postPaste(const platform::RunningApplication& app, platform::Clock::Duration deadline)
{
    if (!system_.canPostEvents())
        return;
    const quint32 key = look::KeyFace::keyCodeForCharacter(QStringLiteral("v"), layout_).value_or(fallbackVKeyCode);
    if (!system_.isRunning(app.processID))
        return;
    if (!plan)
        return;
    // Observes once more right before posting, since focus, clipboard or modifiers may have
    // changed since the poll. The settle time has already passed by then, hence the fixed true.
    const Observations seen = observe(plan->target);
    const std::optional<bool> decision = plan->step(seen.front, seen.frontWindow, seen.changeCount, seen.noModifierHeld,
                                                    true);
    if (decision == true && clock_.monotonic() < deadline)
        system_.postPaste(key, plan->window);
}

} // namespace shell
