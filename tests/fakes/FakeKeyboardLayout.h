#pragma once

#include "platform/KeyboardLayout.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace fakes {

// A layout the test writes key by key: what a key types with which modifier state.
class FakeKeyboardLayout final : public platform::KeyboardLayout {
    Q_OBJECT
public:
    std::optional<QString> keyText(quint32 keyCode, quint32 modifierState) const override
    {
        auto it = keys.constFind({keyCode, modifierState});
        if (it == keys.constEnd())
            return std::nullopt;
        return it.value();
    }
    std::optional<bool> isASCIICapable() const override { return asciiCapable; }
    // Scan codes are the model's key codes plus scanCodeOffset, as on a keyboard whose keys sit
    // elsewhere than the model numbers them; keys in missingKeys are absent.
    std::optional<quint32> keyCodeForScanCode(quint32 scanCode) const override
    {
        if (scanCode < scanCodeOffset || missingKeys.contains(scanCode - scanCodeOffset))
            return std::nullopt;
        return scanCode - scanCodeOffset;
    }
    std::optional<quint32> scanCodeForKeyCode(quint32 keyCode) const override
    {
        if (missingKeys.contains(keyCode))
            return std::nullopt;
        return keyCode + scanCodeOffset;
    }

    void setKey(quint32 code, const QString& text, quint32 modifierState = 0) { keys[{code, modifierState}] = text; }
    // The key types the same with no modifier and with Ctrl held.
    void setLetter(quint32 code, const QString& text)
    {
        setKey(code, text, 0);
        setKey(code, text, 1);
    }
    // The positions of a US keyboard's letters.
    void useUSLetters()
    {
        static const std::pair<quint32, char> letters[] = {
            {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},  {34, 'i'},
            {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'}, {15, 'r'},
            {1, 's'},  {17, 't'}, {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
        };
        for (auto [code, letter] : letters)
            setLetter(code, QString(QLatin1Char(letter)));
        asciiCapable = true;
    }
    void switchLayout() { Q_EMIT changed(); }

    QHash<std::pair<quint32, quint32>, QString> keys;
    std::optional<bool> asciiCapable;
    quint32 scanCodeOffset = 8;
    QSet<quint32> missingKeys;
};

} // namespace fakes
