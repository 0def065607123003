#pragma once

#include <QObject>

#include <optional>

namespace platform {
class Defaults;
}

namespace prefs {

// The walkthrough's step screens, in order.
enum class SetupStep { access, shortcut };

// The state the setup walkthrough shares with the controller: whether the practice capture has
// happened, during a replay how far the user has come, and whether the walkthrough was begun, which
// the defaults keep until the guide closes. One model per opening of the window.
class SetupModel final : public QObject {
    Q_OBJECT
public:
    SetupModel(platform::Defaults& defaults, bool replay, QObject* parent = nullptr);

    // "Get started" has been pressed, in this run or an earlier one.
    bool started() const;
    void markStarted();

    bool captured() const { return captured_; }
    // None on a first run.
    std::optional<SetupStep> replayStep() const { return replayStep_; }

    // The step to show once the walkthrough has been started.
    SetupStep nextStep(bool fullAccess) const;

    // Called after each delivered capture; true when this one was recorded as the practice capture.
    bool noteCapture();

    // The user continued past the access step; only a replay waiting there moves on.
    void continuePastAccess();

Q_SIGNALS:
    void startedChanged();
    void capturedChanged(bool captured);
    void replayStepChanged(std::optional<prefs::SetupStep> step);

private:
    platform::Defaults& defaults_;
    bool captured_ = false;
    std::optional<SetupStep> replayStep_;
};

} // namespace prefs
