#pragma once

// Stand-ins for the settings window and the setup walkthrough until they are built: the window
// contents with the callbacks the shell installs, and only a line of text and a close button of
// their own. The real views replace this file whole.

#include <QWidget>

#include <functional>

namespace shell {

class PreferencesView final : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesView(QWidget* parent = nullptr);

    std::function<void()> restartSetup = [] {};
    std::function<void()> screenAccess = [] {};
    std::function<void()> writeToOzry = [] {};
};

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
