#pragma once

#include <QByteArray>
#include <QtCore/qnamespace.h>
#include <QString>

#include <compare>
#include <optional>
#include <vector>

namespace platform {
class KeyboardLayout;
}

namespace shell {

// One key combination: a model key code (macOS virtual key code of the ANSI position) and modifier
// bits in the stored layout: Ctrl 0x100, Shift 0x200, Alt 0x800, Super 0x1000.
struct Shortcut {
    static constexpr quint32 ctrlBit = 0x100;
    static constexpr quint32 shiftBit = 0x200;
    static constexpr quint32 altBit = 0x800;
    static constexpr quint32 superBit = 0x1000;

    quint32 code = 0;
    quint32 flags = 0;

    auto operator<=>(const Shortcut&) const = default;

    // The stored form: compact JSON with the members "code" and "flags".
    QByteArray jsonData() const;
    // None when either member is missing, not an integer or outside 32 bits unsigned.
    static std::optional<Shortcut> fromJsonData(const QByteArray& data);

    // Modifier bits to Qt's modifiers and back; other Qt modifiers (keypad, group switch) are dropped.
    static Qt::KeyboardModifiers eventModifiers(quint32 flags);
    static quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

    // "Ctrl + Alt + W"
    static QString readableName(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
    // "Ctrl+Alt+W"
    static QString symbolText(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
};

// How one key or modifier is shown. Only modifiers have a symbol.
struct KeyFace {
    std::optional<QString> symbol;
    QString name;

    bool operator==(const KeyFace&) const = default;

    // Faces of the modifiers in the set, always in the order Ctrl, Alt, Shift, Super.
    static std::vector<KeyFace> modifierFaces(Qt::KeyboardModifiers modifiers);
    // A fixed name for the named keys, otherwise what the key types on the layout in upper case,
    // otherwise "key " and the code.
    static KeyFace forKeyCode(quint32 code, const platform::KeyboardLayout* layout);
    // What the key types, trimmed of white space and control characters; none when nothing is left.
    static std::optional<QString> translateKey(quint32 code, const platform::KeyboardLayout* layout,
                                               quint32 modifierState);
    // The lowest key code below 128 that types the character with Ctrl held.
    static std::optional<quint16> keyCodeForCharacter(const QString& character, const platform::KeyboardLayout* source);
    // The faces of a shortcut's modifiers followed by its key's.
    static std::vector<KeyFace> faces(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
};

// True for a layout that cannot type ASCII letters, where letter keys are matched by position.
bool isNonASCIIInputSource(const platform::KeyboardLayout* source);

} // namespace shell
