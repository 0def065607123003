#pragma once

#include "setup/SetupContext.h"
#include "setup/SetupPlan.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace setup {

class ForestCamScene;
class ProgressDots;
class SceneTuck;
class SetupButton;
class SetupColumn;
class SetupScreenView;

// The setup guide's window content, 960 x 600: the Forest Cam scene behind a dark glass column that
// shows one screen at a time (welcome, screen access, shortcut, finale) above the progress dots. It
// keeps only view state; everything else it reads and drives in the program's models.
class SetupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{960, 600};
    static constexpr QRect columnFrame{24, 52, 364, 524};
    static constexpr int columnPadding = 32;
    static constexpr QPoint marksOrigin{404, 428};
    // After the practice capture, while the window is in front.
    static constexpr std::chrono::milliseconds tuckDelay{1500};

    SetupView(SetupContext context, bool replay, QWidget* parent = nullptr);
    ~SetupView() override;

    const SetupContext& context() const { return context_; }
    bool replay() const { return replay_; }

    SetupScreen currentScreen() const;
    const std::vector<SetupScreen>& plan() const { return plan_; }
    SetupScreenView* screenView() const;
    ForestCamScene* scene() const { return scene_; }
    ProgressDots* dots() const;

    // "Get started" has been pressed, in this run or an earlier one.
    bool started() const { return context_.model && context_.model->started(); }
    void markStarted();
    // The practice capture was delivered.
    bool captured() const { return context_.model && context_.model->captured(); }
    // A replay waiting at its access step moves on to the shortcut; nothing otherwise.
    void continuePastAccess();
    // The usage rows were shown: the first showing stores that and checks in.
    void markUsageExplained();

    bool tucked() const;
    bool inFront() const { return inFront_; }
    const QString& warning() const { return warning_; }
    void setWarning(const QString& text);
    const QString& keyProblem() const { return keyProblem_; }
    void setKeyProblem(const QString& text);

    // The enabled button of the current screen or the footer with this title; none without one.
    SetupButton* button(const QString& title) const;

    QSize sizeHint() const override { return fixedSize; }

Q_SIGNALS:
    // The current screen was made anew.
    void screenChanged(setup::SetupScreen screen);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void addScene();
    void refresh();
    void rebuildScreen();
    // The footer's trailing item for a screen: how long the guide takes, or more ways to give access.
    QWidget* makeFooterItem(SetupScreen screen);
    void reportInFront(bool inFront);
    void followTuck();

    SetupContext context_;
    bool replay_;
    std::vector<SetupScreen> plan_;
    ForestCamScene* scene_ = nullptr;
    SetupColumn* column_ = nullptr;
    // What the shown screen was made for: the screen, and for the access screen whether access is full.
    std::pair<SetupScreen, bool> shownKey_{SetupScreen::welcome, false};
    QString warning_;
    QString keyProblem_;
    bool rebuilding_ = false;
    bool inFront_ = false;
    std::unique_ptr<SceneTuck> tuck_;
};

} // namespace setup
