/*
 * Keeps a log of level changes, activations and hand-backs in call order, for tests to compare;
 * the windows themselves are left untouched.
 */
#pragma once

#include "platform/PanelWindows.h"

#include <QSet>

#include <vector>

namespace fakes {

// Records what the window manager was asked; processes in `running` take activation back.
class FakePanelWindows final : public platform::PanelWindows {
public:
    void setAbove(QWidget* window, bool above) override
    {
        levels.push_back(above);
        (void)window;
    }
    void activate(QWidget* window, quint32 timestamp, std::function<void()> activated = {}) override
    {
        (void)activated;
        activations.push_back(timestamp);
        (void)window;
    }
    bool handBack(qint64 processID) override
    {
        // Logged before the answer is known, so a hand-back to a process that is not running is
        // recorded as well.
        handedBack.push_back(processID);
        return running.contains(processID);
    }

    std::vector<bool> levels;
    std::vector<quint32> activations;
    std::vector<qint64> handedBack;
    QSet<qint64> running;
};

} // namespace fakes
