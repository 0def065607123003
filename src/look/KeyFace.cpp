/*
 * Turns key codes and modifier sets into text for the user, and finds the key code for a
 * character. modifierTable alone ties Qt's modifier flags to the shortcut's bits, to their words
 * and to their order. faces puts the modifiers' faces before the key's, and readableName and
 * symbolText differ only in how they write that list. Text from a layout is fetched through
 * translateKey, so its range check and trimming hold for both directions.
 */
#include "look/KeyFace.h"

#include "platform/KeyboardLayout.h"

#include <QStringList>

#include <array>

namespace look {

namespace {

struct ModifierRow {
    Qt::KeyboardModifier qt;
    quint32 bit;
    const char* symbol;
    const char* name;
};

// The order in which modifiers are always listed and shown.
constexpr std::array<ModifierRow, 4> modifierTable{{
    {Qt::ControlModifier, Shortcut::ctrlBit, "Ctrl", "ctrl"},
    {Qt::AltModifier, Shortcut::altBit, "Alt", "alt"},
    {Qt::ShiftModifier, Shortcut::shiftBit, "Shift", "shift"},
    {Qt::MetaModifier, Shortcut::superBit, "Super", "super"},
}};

// Control characters have nothing to show, so they are dropped like white space.
bool isTrimmed(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// Lowers everything first, so "page UP" becomes "Page Up". Only white space starts a new word:
// "num-lock" gives "Num-lock".
QString capitalizedWords(const QString& text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace

// Bits that have no row in the table are ignored, here and in carbonModifiers.
Qt::KeyboardModifiers Shortcut::eventModifiers(quint32 flags)
{
    Qt::KeyboardModifiers out;
    for (const ModifierRow& row : modifierTable)
        if (flags & row.bit)
            out |= row.qt;
    return out;
}

quint32 Shortcut::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 out = 0;
    for (const ModifierRow& row : modifierTable)
        if (modifiers & row.qt)
            out |= row.bit;
    return out;
}

std::vector<KeyFace> KeyFace::modifierFaces(Qt::KeyboardModifiers modifiers)
{
    std::vector<KeyFace> out;
    for (const ModifierRow& row : modifierTable)
        if (modifiers & row.qt)
            out.push_back({QString::fromLatin1(row.symbol), QString::fromLatin1(row.name)});
    return out;
}

QString KeyFace::hint(Qt::KeyboardModifiers modifiers, const QString& key)
{
    QString out;
    // The symbol can be dereferenced unchecked because modifierFaces sets it in each face it
    // makes.
    for (const KeyFace& face : modifierFaces(modifiers))
        out += *face.symbol + QLatin1Char('+');
    return out + key;
}

// Named keys come first, so the layout cannot override a fixed name. An unnamed code 200 without a
// layout gives "key 200".
KeyFace KeyFace::forKeyCode(quint32 code, const platform::KeyboardLayout* layout)
{
    const auto& named = Shortcut::namedKeys();
    if (auto it = named.constFind(code); it != named.constEnd())
        return {std::nullopt, it.value()};
    if (auto text = translateKey(code, layout, 0))
        return {std::nullopt, text->toUpper()};
    return {std::nullopt, QStringLiteral("key ") + QString::number(code)};
}

std::optional<QString> KeyFace::translateKey(quint32 code, const platform::KeyboardLayout* layout, quint32 modifierState)
{
    // Codes must fit in 16 bits; a larger one is refused before the layout is asked.
    if (!layout || code > 65535)
        return std::nullopt;
    const std::optional<QString> raw = layout->keyText(code, modifierState);
    if (!raw)
        return std::nullopt;
    qsizetype begin = 0;
    qsizetype end = raw->size();
    while (begin < end && isTrimmed(raw->at(begin)))
        ++begin;
    while (end > begin && isTrimmed(raw->at(end - 1)))
        --end;
    // Text made up of blanks alone ends with both indexes equal and counts as no text.
    if (begin == end)
        return std::nullopt;
    return raw->mid(begin, end - begin);
}

// The character must be passed in lower case: only the key's text is lowered before comparing.
std::optional<quint16> KeyFace::keyCodeForCharacter(const QString& character, const platform::KeyboardLayout* source)
{
    if (!source)
        return std::nullopt;
    // The state given to the layout has Ctrl eight places below its bit in the shortcut's flags.
    constexpr quint32 ctrlState = Shortcut::ctrlBit >> 8;
    for (quint16 code = 0; code < 128; ++code) {
        const auto text = translateKey(code, source, ctrlState);
        if (text && text->toLower() == character)
            return code;
    }
    return std::nullopt;
}

std::vector<KeyFace> KeyFace::faces(const Shortcut& shortcut, const platform::KeyboardLayout* layout)
{
    std::vector<KeyFace> out = modifierFaces(Shortcut::eventModifiers(shortcut.flags));
    out.push_back(forKeyCode(shortcut.code, layout));
    return out;
}

// Ctrl and Shift with a key that types "z" give "Ctrl + Shift + Z"; symbolText writes the same as
// "Ctrl+Shift+Z".
QString Shortcut::readableName(const Shortcut& shortcut, const platform::KeyboardLayout* layout)
{
    QStringList words;
    for (const KeyFace& face : KeyFace::faces(shortcut, layout))
        words << capitalizedWords(face.name);
    return words.join(QStringLiteral(" + "));
}

QString Shortcut::symbolText(const Shortcut& shortcut, const platform::KeyboardLayout* layout)
{
    // Linux writes combinations with "+": the modifier symbols are words, not glyphs.
    QStringList parts;
    // The key's own face has no symbol, so its name stands in.
    for (const KeyFace& face : KeyFace::faces(shortcut, layout))
        parts << face.symbol.value_or(face.name);
    return parts.join(QLatin1Char('+'));
}

// A missing layout, or one that cannot tell, counts as ASCII capable; only a definite no gives
// true.
bool isNonASCIIInputSource(const platform::KeyboardLayout* source)
{
    if (!source)
        return false;
    const std::optional<bool> capable = source->isASCIICapable();
    return capable.has_value() && !*capable;
}

} // namespace look
