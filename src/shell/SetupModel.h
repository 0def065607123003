#pragma once

#include <QObject>

#include <optional>

namespace shell {

// The walkthrough's step screens, in order.
enum class SetupStep { access, shortcut };

// The state the setup walkthrough shares with the controller: whether the practice capture has
// happened and, during a replay, how far the user has come. One model per opening of the window.
class SetupModel final : public QObject {
    Q_OBJECT
public:
    explicit SetupModel(bool replay, QObject* parent = nullptr);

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
    void capturedChanged(bool captured);
    void replayStepChanged(std::optional<shell::SetupStep> step);

private:
    bool captured_ = false;
    std::optional<SetupStep> replayStep_;
};

} // namespace shell
