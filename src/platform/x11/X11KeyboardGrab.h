#pragma once

#include "platform/KeyboardGrab.h"

#include <QPointer>

class QWindow;

namespace platform::x11 {

// The keyboard grabbed on Qt's own connection, so Qt delivers the keys to the grabbing window as to
// a focused one while the window in front keeps the focus. The grab ends with the window: hiding or
// destroying it counts as losing the keyboard.
class X11KeyboardGrab final : public KeyboardGrab {
    Q_OBJECT
public:
    using KeyboardGrab::KeyboardGrab;
    ~X11KeyboardGrab() override;

    bool grab(quint64 window) override;
    void release() override;
    bool isHeld() const override { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    bool held_ = false;
};

} // namespace platform::x11
