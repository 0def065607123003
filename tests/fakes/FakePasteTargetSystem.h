#pragma once

#include "platform/PasteTargetSystem.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace fakes {

// A desktop in memory: the test says who is in front with which window, and counts the pastes.
class FakePasteTargetSystem final : public platform::PasteTargetSystem {
    Q_OBJECT
public:
    struct Paste {
        quint32 keyCode;
        quint32 window;
    };

    qint64 ownProcessID() const override { return own; }
    std::optional<qint64> frontProcessID() override
    {
        ++frontQueries;
        return front;
    }
    std::optional<quint32> frontWindowNumber(qint64 processID) override
    {
        auto it = frontWindows.constFind(processID);
        if (it == frontWindows.constEnd())
            return std::nullopt;
        return it.value();
    }
    QStringList windowClass(quint32 window) override { return classes.value(window); }
    bool isRunning(qint64 processID) override { return !terminated.contains(processID); }
    bool modifierHeld() override { return held; }
    bool canPostEvents() override { return postingAllowed; }
    bool postPaste(quint32 keyCode, quint32 window) override
    {
        const bool active = front && frontWindows.value(*front) == window;
        if (active)
            pastes.push_back({keyCode, window});
        return active;
    }

    // Brings an application (and its window) to the front and says so, as the desktop does.
    void activate(std::optional<qint64> processID)
    {
        front = processID;
        Q_EMIT applicationActivated(processID);
    }

    qint64 own = 100;
    std::optional<qint64> front;
    QHash<qint64, quint32> frontWindows;
    QHash<quint32, QStringList> classes;
    QSet<qint64> terminated;
    bool held = false;
    bool postingAllowed = true;
    std::vector<Paste> pastes;
    int frontQueries = 0;
};

} // namespace fakes
