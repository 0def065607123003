#pragma once

#include "look/Shortcut.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform {
class KeyboardLayout;
}

namespace look {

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
    // A combination written out as a hint says it, "Ctrl+Shift+Z": the modifiers in their order.
    static QString hint(Qt::KeyboardModifiers modifiers, const QString& key);
    // The faces of a shortcut's modifiers followed by its key's.
    static std::vector<KeyFace> faces(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
};

// True for a layout that cannot type ASCII letters, where letter keys are matched by position.
bool isNonASCIIInputSource(const platform::KeyboardLayout* source);

} // namespace look
