#pragma once

#include "platform/PanelWindows.h"

#include <QMetaObject>

#include <optional>

namespace platform::x11 {

class Connection;
class X11PasteTargetSystem;

// Level and activation of our own panels on an EWMH desktop. What concerns our windows goes over Qt's
// own connection, so that it reaches the server after Qt's creating and mapping of the same window
// (a window manager ignores requests about a window it does not manage yet). Nothing on the way to
// a shown panel waits for the server: the window the user was in is followed as it changes.
class X11PanelWindows final : public PanelWindows {
public:
    X11PanelWindows(Connection& requests, X11PasteTargetSystem& desktop);
    ~X11PanelWindows() override;

    void setAbove(QWidget* window, bool above) override;
    void activate(QWidget* window, quint32 timestamp, std::function<void()> activated = {}) override;
    bool handBack(qint64 processID) override;

private:
    struct Foreign {
        quint32 window = 0;
        std::optional<qint64> processID;
    };

    void follow(quint32 window, std::optional<qint64> processID);

    Connection& requests_;
    X11PasteTargetSystem& desktop_;
    QMetaObject::Connection following_;
    // The other program's window that was active last, and the one that was when one of ours was
    // activated: activation goes back to that very window, not only to its program.
    std::optional<Foreign> lastForeign_;
    std::optional<Foreign> cameFrom_;
    // The window asked to be activated, until the window manager tells it is.
    quint32 activating_ = 0;
    std::function<void()> activated_;
};

} // namespace platform::x11
