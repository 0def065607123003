#include "KeyboardX11Stack.h"
#include "platform/x11/XkbKeyNames.h"
#include "shell/KeyFace.h"

#include <QSignalSpy>

using shell::KeyFace;

TEST(KeyboardX11, FacesAndCharactersOnTheUSLayout)
{
    KeyboardX11Stack stack;
    ASSERT_TRUE(stack.isReady());
    ASSERT_TRUE(KeyboardX11Stack::run("setxkbmap", {"us"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.layout->keyText(13, 0) == QStringLiteral("w"); }, 5000));
    const auto* layout = stack.layout.get();
    EXPECT_EQ(KeyFace::forKeyCode(13, layout).name, "W");
    EXPECT_EQ(KeyFace::forKeyCode(0, layout).name, "A");
    EXPECT_EQ(KeyFace::forKeyCode(27, layout).name, "-");
    EXPECT_EQ(KeyFace::forKeyCode(53, layout).name, "key 53") << "Escape types a control character";
    EXPECT_EQ(KeyFace::forKeyCode(49, layout).name, "space");
    EXPECT_EQ(shell::Shortcut::readableName({1, 0x900}, layout), "Ctrl + Alt + S");
    EXPECT_EQ(KeyFace::translateKey(13, layout, 2), QStringLiteral("W")) << "with Shift";
    EXPECT_EQ(KeyFace::translateKey(9, layout, 1), QStringLiteral("v")) << "Ctrl types no control character here";
    EXPECT_EQ(KeyFace::keyCodeForCharacter("v", layout), 9);
    EXPECT_FALSE(shell::isNonASCIIInputSource(layout));

    // Keys are found by position name, both ways.
    for (quint32 code : {0u, 9u, 13u, 36u, 49u, 53u, 59u, 123u}) {
        const xcb_keycode_t keycode = stack.layout->keycodeFor(code);
        EXPECT_NE(keycode, 0) << code;
        EXPECT_EQ(stack.layout->keyCodeFor(keycode), code);
    }
    EXPECT_EQ(stack.layout->keycodeFor(52), 0) << "no key at that code";
}

TEST(KeyboardX11, FacesFollowSetxkbmap)
{
    KeyboardX11Stack stack;
    ASSERT_TRUE(stack.isReady());
    USLayoutAtEnd restore(stack);
    const xcb_keycode_t vKey = stack.layout->keycodeFor(9);
    QSignalSpy changes(stack.layout.get(), &platform::KeyboardLayout::changed);

    ASSERT_TRUE(KeyboardX11Stack::run("setxkbmap", {"fr"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return KeyFace::forKeyCode(13, stack.layout.get()).name == "Z"; }, 5000))
        << KeyFace::forKeyCode(13, stack.layout.get()).name.toStdString();
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(KeyFace::forKeyCode(0, stack.layout.get()).name, "Q");
    EXPECT_EQ(KeyFace::forKeyCode(33, stack.layout.get()).name, "^") << "a dead key shows its own character";
    EXPECT_FALSE(shell::isNonASCIIInputSource(stack.layout.get()));

    ASSERT_TRUE(KeyboardX11Stack::run("setxkbmap", {"ru"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell::isNonASCIIInputSource(stack.layout.get()); }, 5000));
    EXPECT_EQ(KeyFace::forKeyCode(13, stack.layout.get()).name, "Ц");
    EXPECT_FALSE(KeyFace::keyCodeForCharacter("v", stack.layout.get())) << "no key types v";
    EXPECT_EQ(stack.layout->keycodeFor(9), vKey) << "the V position is the same key";
}
