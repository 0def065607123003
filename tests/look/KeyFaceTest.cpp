/*
 * Checks how a key code and modifier bits become text and how a shortcut is stored. The tests
 * script a fake keyboard layout, then compare what KeyFace and Shortcut make of it with literal
 * strings. A key that the layout must name is looked up there, trimmed and upper-cased, while keys
 * such as Space or Return have fixed names. What has neither falls back to "key" and its number.
 * The last test takes shortcuts through their JSON form and back.
 */
#include "look/KeyFace.h"
#include "fakes/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

using look::KeyFace;
using look::Shortcut;

namespace {

// 0x100 is Ctrl and 0x800 is Alt, which add up to 0x900. The other bits in these tests are 0x200
// for Shift and 0x1000 for Super, so 0x1B00 holds all four.
constexpr quint32 ctrlAltMask = 0x900;
const Shortcut ctrlAltW{13, ctrlAltMask};

struct FaceCase {
    quint32 code;
    quint32 flags;
    const char* face; // of the key alone
    // The readable form puts spaces around the plus signs and a capital on the key's name; the
    // symbol form does neither, so "space" stays in lower case there.
    const char* readable;
    const char* symbols;
};

} // namespace

TEST(KeyFace, FacesOfShortcutsOnAUSLayout)
{
    fakes::FakeKeyboardLayout us;
    us.useUSLetters();
    us.setKey(53, QStringLiteral("\x1b")); // Escape types a control character
    // Trimming leaves nothing of this text, so code 114 falls back to its number. Code 33 below
    // keeps the one character between its white space.
    us.setKey(114, QStringLiteral(" \t")); // only white space
    us.setKey(33, QStringLiteral(" ^\n"));
    const FaceCase cases[] = {
        {13, ctrlAltMask, "W", "Ctrl + Alt + W", "Ctrl+Alt+W"},
        {49, ctrlAltMask, "space", "Ctrl + Alt + Space", "Ctrl+Alt+space"},
        {36, ctrlAltMask, "return", "Ctrl + Alt + Return", "Ctrl+Alt+return"},
        {51, ctrlAltMask, "backspace", "Ctrl + Alt + Backspace", "Ctrl+Alt+backspace"},
        {123, 0x300, "←", "Ctrl + Shift + ←", "Ctrl+Shift+←"},
        {96, ctrlAltMask, "F5", "Ctrl + Alt + F5", "Ctrl+Alt+F5"},
        {53, ctrlAltMask, "key 53", "Ctrl + Alt + Key 53", "Ctrl+Alt+key 53"},
        {114, 0, "key 114", "Key 114", "key 114"},
        {33, 0x1000, "^", "Super + ^", "Super+^"},
        {0, 0x1B00, "A", "Ctrl + Alt + Shift + Super + A", "Ctrl+Alt+Shift+Super+A"},
    };
    for (const FaceCase& c : cases) {
        const Shortcut shortcut{c.code, c.flags};
        // The first member stays empty for a key; only modifier faces fill it, with their label.
        EXPECT_EQ(KeyFace::forKeyCode(c.code, &us), (KeyFace{std::nullopt, QString::fromUtf8(c.face)})) << c.code;
        EXPECT_EQ(Shortcut::readableName(shortcut, &us), QString::fromUtf8(c.readable));
        EXPECT_EQ(Shortcut::symbolText(shortcut, &us), QString::fromUtf8(c.symbols));
    }
    // Without a layout only the named keys have faces.
    EXPECT_EQ(KeyFace::forKeyCode(13, nullptr).name, QStringLiteral("key 13"));
    // Key 49 is named without asking the layout, so it reads the same with none. Key 13 has only
    // its number then.
    EXPECT_EQ(KeyFace::forKeyCode(49, nullptr).name, QStringLiteral("space"));
}

TEST(KeyFace, FacesFollowTheLayout)
{
    fakes::FakeKeyboardLayout layout;
    layout.useUSLetters();
    EXPECT_EQ(KeyFace::forKeyCode(13, &layout).name, QStringLiteral("W"));
    // A face is worked out from the layout on each call, so changing the same object must change
    // the next answer.
    layout.setLetter(13, QStringLiteral("z")); // AZERTY
    EXPECT_EQ(KeyFace::forKeyCode(13, &layout).name, QStringLiteral("Z"));
    layout.setKey(13, QStringLiteral("ц"));
    EXPECT_EQ(KeyFace::forKeyCode(13, &layout).name, QStringLiteral("Ц"));
}

TEST(KeyFace, ModifiersInLinuxOrder)
{
    // The flags are given out of order and with the keypad flag. The result has its own fixed
    // order and drops what is not one of the four modifiers.
    const auto faces = KeyFace::modifierFaces(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier
                                              | Qt::ControlModifier | Qt::KeypadModifier);
    // Must stop the test on failure, because the lines below index all four faces.
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(faces[0], (KeyFace{QStringLiteral("Ctrl"), QStringLiteral("ctrl")}));
    EXPECT_EQ(faces[1], (KeyFace{QStringLiteral("Alt"), QStringLiteral("alt")}));
    EXPECT_EQ(faces[2], (KeyFace{QStringLiteral("Shift"), QStringLiteral("shift")}));
    EXPECT_EQ(faces[3], (KeyFace{QStringLiteral("Super"), QStringLiteral("super")}));
    EXPECT_EQ(KeyFace::hint(Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier, QStringLiteral("Z")),
              QStringLiteral("Ctrl+Shift+Super+Z"));
    EXPECT_EQ(KeyFace::hint(Qt::NoModifier, QStringLiteral("Space")), QStringLiteral("Space"));

    EXPECT_EQ(Shortcut::eventModifiers(0x1800), Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(Shortcut::eventModifiers(ctrlAltMask), Qt::ControlModifier | Qt::AltModifier);
    // The bit 0x1 belongs to none of the four modifiers and is ignored.
    EXPECT_EQ(Shortcut::eventModifiers(0x200 | 0x1), Qt::ShiftModifier);
    EXPECT_EQ(Shortcut::carbonModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier), ctrlAltMask);
    EXPECT_EQ(Shortcut::carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 0x1200u);
}

TEST(KeyFace, TranslateKeyTrimsAndNeedsALayout)
{
    fakes::FakeKeyboardLayout layout;
    layout.setKey(14, QStringLiteral("\t é \r\n"));
    // The last argument is the modifier state the text belongs to. State 1 is left unset, so
    // asking for it below gives nothing instead of the text of state 0.
    layout.setKey(14, QStringLiteral("É"), 2);
    EXPECT_EQ(KeyFace::translateKey(14, &layout, 0), QStringLiteral("é"));
    EXPECT_EQ(KeyFace::translateKey(14, &layout, 2), QStringLiteral("É"));
    EXPECT_FALSE(KeyFace::translateKey(14, &layout, 1));
    EXPECT_FALSE(KeyFace::translateKey(14, nullptr, 0));
    // 65536 is the first number that does not fit in 16 bits. It gives no text although a
    // character was set for it.
    layout.setKey(65536, QStringLiteral("x"));
    EXPECT_FALSE(KeyFace::translateKey(65536, &layout, 0));
}

TEST(KeyFace, KeyCodeForCharacterLooksWithCtrlHeld)
{
    fakes::FakeKeyboardLayout us;
    us.useUSLetters();
    EXPECT_EQ(KeyFace::keyCodeForCharacter(QStringLiteral("v"), &us), 9);

    fakes::FakeKeyboardLayout moved;
    moved.setKey(9, QStringLiteral("v")); // without Ctrl only
    // State 1 stands for Ctrl held. Key 9 types "v" only without it and is passed over; key 47
    // matches although its letter is a capital, and wins over key 50 because it has the lower
    // code.
    moved.setKey(47, QStringLiteral("V"), 1);
    moved.setKey(50, QStringLiteral("v"), 1);
    EXPECT_EQ(KeyFace::keyCodeForCharacter(QStringLiteral("v"), &moved), 47);

    fakes::FakeKeyboardLayout cyrillic;
    cyrillic.setLetter(9, QStringLiteral("м"));
    cyrillic.setKey(200, QStringLiteral("v"), 1); // beyond the codes searched
    EXPECT_FALSE(KeyFace::keyCodeForCharacter(QStringLiteral("v"), &cyrillic));
    EXPECT_FALSE(KeyFace::keyCodeForCharacter(QStringLiteral("v"), nullptr));
}

TEST(KeyFace, NonASCIIInputSource)
{
    fakes::FakeKeyboardLayout layout;
    // A fresh fake leaves asciiCapable unset, which is a third state: only a definite false counts
    // as a non-ASCII source.
    EXPECT_FALSE(look::isNonASCIIInputSource(&layout)) << "the system does not say";
    layout.asciiCapable = true;
    EXPECT_FALSE(look::isNonASCIIInputSource(&layout));
    layout.asciiCapable = false;
    EXPECT_TRUE(look::isNonASCIIInputSource(&layout));
    EXPECT_FALSE(look::isNonASCIIInputSource(nullptr));
}

TEST(Shortcut, StoredFormIsCompactJsonReadInAnyOrder)
{
    // 2304 is 0x900 in decimal. The text is compared byte for byte, so the order of the members
    // and the lack of spaces are part of the stored form.
    EXPECT_EQ(Shortcut(ctrlAltW).jsonData(), QByteArray(R"({"code":13,"flags":2304})"));
    struct Case {
        const char* data;
        // Empty when the data must be refused as a whole. 4294967295 is the largest 32-bit code
        // and is kept, while 4294967296 is refused and not wrapped round to 0. Unknown members
        // such as "extra" do no harm.
        std::optional<Shortcut> expected;
    } cases[] = {
        {R"({"flags":2304,"code":13})", ctrlAltW},
        {R"({"code":0,"flags":4608,"extra":"x"})", Shortcut{0, 0x1200}},
        {R"({"code":4294967295,"flags":0})", Shortcut{4294967295u, 0}},
        {R"({"code":13})", std::nullopt},
        {R"({"code":-1,"flags":2304})", std::nullopt},
        {R"({"code":4294967296,"flags":2304})", std::nullopt},
        {R"({"code":1.5,"flags":2304})", std::nullopt},
        {R"({"code":"13","flags":2304})", std::nullopt},
        {R"({"code":true,"flags":2304})", std::nullopt},
        {R"([13,2304])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shortcut::fromJsonData(c.data), c.expected) << c.data;
}
