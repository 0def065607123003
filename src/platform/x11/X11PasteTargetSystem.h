#pragma once

#include "platform/PasteTargetSystem.h"
#include "platform/x11/MainThreadLink.h"
#include "platform/x11/XConnection.h"

namespace platform::x11 {

class XkbKeyboardLayout;

// Paste-back on an EWMH desktop: the active window and its process, the stacking list, the pointer's
// modifier state and XTest. Queries go over `requests`; activation notices come from `events`.
class X11PasteTargetSystem final : public PasteTargetSystem {
    Q_OBJECT
public:
    X11PasteTargetSystem(EventConnection& events, Connection& requests, const XkbKeyboardLayout& layout,
                         QObject* parent = nullptr);
    ~X11PasteTargetSystem() override;

    qint64 ownProcessID() const override;
    std::optional<qint64> frontProcessID() override;
    std::optional<quint32> frontWindowNumber(qint64 processID) override;
    QStringList windowClass(quint32 window) override;
    bool isRunning(qint64 processID) override;
    bool modifierHeld() override;
    bool canPostEvents() override;
    bool postPaste(quint32 keyCode, quint32 window) override;

    // The active window; none when no window is.
    std::optional<xcb_window_t> activeWindow();
    std::optional<qint64> processOf(xcb_window_t window);

Q_SIGNALS:
    // The window that became active, with its process when known.
    void windowActivated(quint32 window, std::optional<qint64> processID);

private:
    void activeWindowChanged();

    EventConnection& events_;
    Connection& requests_;
    const XkbKeyboardLayout& layout_;
    int listener_ = -1;
    std::optional<bool> hasXTest_;
    MainThreadLink link_;
};

} // namespace platform::x11
