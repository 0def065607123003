#pragma once

#include <QObject>

namespace platform {

// Takes the whole keyboard for one of our own windows without activating it, so the application in
// front stays active while we read keys. Main thread only.
class KeyboardGrab : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Keys go to `window` (a native window id) until release(); false when the system refused.
    virtual bool grab(quint64 window) = 0;
    // The keyboard is free for every client once it returns. Safe to call when nothing is held.
    virtual void release() = 0;
    virtual bool isHeld() const = 0;

Q_SIGNALS:
    // Another client took the keyboard away.
    void lost();
};

} // namespace platform
