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

Q_SIGNALS:
    // The layout or the active group changed: what keys type may differ now.
    void changed();
};

} // namespace platform
