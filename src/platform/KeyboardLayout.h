#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace platform {

// The keyboard layout in use right now. Key codes are the model's (macOS virtual key codes of the
// ANSI positions); the implementation maps them to the keyboard's keys by position.
class KeyboardLayout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What the key types with the modifiers held, dead keys giving their own character, before any
    // trimming; none when the layout has no such key or it types nothing. modifierState is in the
    // form of the stored shortcut flags shifted right by 8: 1 Ctrl, 2 Shift, 8 Alt, 16 Super.
    virtual std::optional<QString> keyText(quint32 keyCode, quint32 modifierState) const = 0;

    // Whether the layout can type ASCII letters; none when the system does not say.
    virtual std::optional<bool> isASCIICapable() const = 0;

    // The key of a key event, from its native scan code (QKeyEvent::nativeScanCode), as the model's
    // key code; none for a key the model has no code for. Views turn key events into model keys with
    // this, whatever the layout types there.
    virtual std::optional<quint32> keyCodeForScanCode(quint32 nativeScanCode) const = 0;
    // The native scan code of the key at a model key code's position; none when the keyboard lacks it.
    virtual std::optional<quint32> scanCodeForKeyCode(quint32 keyCode) const = 0;

    // Whether a key press (its native scan code and time) repeats a key held down. `flagged` is the
    // toolkit's own answer (QKeyEvent::isAutoRepeat), which this default trusts; the X11 layout tells
    // the server's repeats apart itself.
    virtual bool isRepeat(quint32 nativeScanCode, quint64 timestamp, bool flagged) const
    {
        Q_UNUSED(nativeScanCode)
        Q_UNUSED(timestamp)
        return flagged;
    }

Q_SIGNALS:
    // The layout or the active group changed: what keys type may differ now.
    void changed();
};

} // namespace platform
