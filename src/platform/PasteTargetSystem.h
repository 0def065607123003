#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

namespace platform {

// What paste-back needs of the desktop: who is in front, each application's front window, the held
// modifiers and posting Ctrl+V. Main thread only.
class PasteTargetSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 ownProcessID() const = 0;

    // The process of the active window; none when no window is active or its process is unknown.
    virtual std::optional<qint64> frontProcessID() = 0;
    // The process's topmost normal window that is on screen; none when it has none or the window
    // list cannot be read.
    virtual std::optional<quint32> frontWindowNumber(qint64 processID) = 0;
    // The window's class names (instance, then class); empty when unknown.
    virtual QStringList windowClass(quint32 window) = 0;

    virtual bool isRunning(qint64 processID) = 0;
    // Whether Shift, Ctrl, Alt or Super is held down right now (lock keys do not count).
    virtual bool modifierHeld() = 0;

    // Whether synthetic key events can be posted at all.
    virtual bool canPostEvents() = 0;
    // Posts Ctrl with the key (a model key code) pressed and released, but only while `window` is
    // still the active window, checked right before posting. Returns whether it was posted.
    virtual bool postPaste(quint32 keyCode, quint32 window) = 0;

Q_SIGNALS:
    // Another window became active; its process when known.
    void applicationActivated(std::optional<qint64> processID);
};

} // namespace platform
