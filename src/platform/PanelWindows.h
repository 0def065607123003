#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace platform {

// What a floating panel needs of the window manager beyond Qt: its stacking level and activation
// with the triggering event's time. Changing Qt's window flags on a shown window would hide it.
class PanelWindows {
public:
    virtual ~PanelWindows() = default;

    // Above normal windows (floating) or at the normal level; the window may already be shown.
    virtual void setAbove(QWidget* window, bool above) = 0;
    // Asks for the focus for the shown window, as of the event at `timestamp` (X server time; 0: now).
    // `activated` runs once the window manager tells the window is active, unless another window is
    // asked for first.
    virtual void activate(QWidget* window, quint32 timestamp, std::function<void()> activated = {}) = 0;
    // Gives activation to the front window of a process; false when it no longer runs or has none.
    virtual bool handBack(qint64 processID) = 0;
};

} // namespace platform
