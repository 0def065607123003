#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtCore/qnamespace.h>

#include <compare>
#include <optional>

namespace platform {
class KeyboardLayout;
}

namespace look {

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

    // The names of the keys that a layout does not name, by key code: space, arrows, function keys.
    static const QHash<quint32, QString>& namedKeys();

    // "Ctrl + Alt + W"
    static QString readableName(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
    // "Ctrl+Alt+W"
    static QString symbolText(const Shortcut& shortcut, const platform::KeyboardLayout* layout);
};

} // namespace look
