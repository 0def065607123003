#pragma once

// Stand-in for the setup walkthrough until it is built: the window content with the callbacks the
// shell installs, and only a line of text and a close button of its own. The real view replaces
// this file whole.

#include <QWidget>

#include <functional>

namespace shell {

class SetupView final : public QWidget {
    Q_OBJECT
public:
    SetupView(bool replay, QWidget* parent = nullptr);

    bool replay() const { return replay_; }

    std::function<void()> openList = [] {};
    std::function<void()> moreAccess = [] {};
    std::function<void()> systemSettings = [] {};
    std::function<void()> done = [] {};

private:
    bool replay_;
};

} // namespace shell
