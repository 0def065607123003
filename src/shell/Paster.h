#pragma once

#include "platform/Clock.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"
#include "platform/Task.h"
#include "shell/PastePlan.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Clipboard;
class KeyboardLayout;
class PasteTargetSystem;
} // namespace platform

namespace shell {

// Pastes a capture back into the application the user came from once they are in it again: the same
// window in front for a moment, the clipboard still holding the capture, no modifier held. Anything
// else first gives the paste up silently. Main thread only.
class Paster : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds deadlineAfterArming{1500};
    static constexpr std::chrono::milliseconds pollInterval{20};
    static constexpr std::chrono::milliseconds settleTime{120};
    static constexpr quint32 fallbackVKeyCode = platform::keys::v;

    // layout: the keyboard layout that finds the key typing "v"; may be null.
    Paster(platform::PasteTargetSystem& system, platform::Clipboard& clipboard, platform::Clock& clock,
           const platform::KeyboardLayout* layout, QObject* parent = nullptr);
    ~Paster() override;

    void arm(const std::optional<platform::RunningApplication>& app, quint32 window, qint64 capture);
    // Forgets the armed paste; a running wait ends at its next poll.
    void reset();
    void cancel();

    // The running wait.
    std::optional<platform::TaskHandle> pending;
    std::optional<PastePlan> plan;
    // The capture this paste belongs to.
    std::optional<qint64> operation;

    bool observesActivations() const { return bool(activations_); }

private:
    struct Observations {
        std::optional<qint64> front;
        std::optional<quint32> frontWindow;
        qint64 changeCount = 0;
        bool noModifierHeld = false;
    };
    struct WaitLoop;

    Observations observe(qint64 target);
    void applicationActivated(std::optional<qint64> processID, qint64 capture);
    void schedulePoll(const std::shared_ptr<WaitLoop>& loop, platform::Clock::Duration delay);
    void poll(const std::shared_ptr<WaitLoop>& loop);
    void finish(const std::shared_ptr<WaitLoop>& loop);
    void postPaste(const platform::RunningApplication& app, platform::Clock::Duration deadline);

    platform::PasteTargetSystem& system_;
    platform::Clipboard& clipboard_;
    platform::Clock& clock_;
    const platform::KeyboardLayout* layout_;
    QMetaObject::Connection activations_;
    // Loops still running, also those a reset let go of; they end with the paster.
    std::vector<std::shared_ptr<WaitLoop>> loops_;
};

} // namespace shell
