/*
 * Checks the XKB layout, and the key names built on it, against a real X server whose layout is
 * switched with setxkbmap. Model key codes stand for positions: the key behind a code stays the
 * same while its face and text change with the layout. A switch reaches the layout object some
 * time after setxkbmap exits, so each one is followed by a wait that turns the event loop until
 * the expected text shows. The server is shared, so tests that switch away from US put it back at
 * their end.
 */
#include "KeyboardX11Stack.h"
#include "look/KeyFace.h"
#include "platform/x11/XkbKeyNames.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QWidget>

using look::KeyFace;

TEST(KeyboardX11, FacesAndCharactersOnTheUSLayout)
{
    KeyboardX11Stack stack;
    ASSERT_TRUE(stack.isReady());
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}));
    // Code 13 types w on the US layout, which makes it the probe for the switch having arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.layout->keyText(13, 0) == QStringLiteral("w"); }, 5000));
    const auto* layout = stack.layout.get();
    EXPECT_EQ(KeyFace::forKeyCode(13, layout).name, QStringLiteral("W"));
    EXPECT_EQ(KeyFace::forKeyCode(0, layout).name, QStringLiteral("A"));
    EXPECT_EQ(KeyFace::forKeyCode(27, layout).name, QStringLiteral("-"));
    EXPECT_EQ(KeyFace::forKeyCode(53, layout).name, QStringLiteral("key 53")) << "Escape types a control character";
    EXPECT_EQ(KeyFace::forKeyCode(49, layout).name, QStringLiteral("space"));
    EXPECT_EQ(look::Shortcut::readableName({1, 0x900}, layout), QStringLiteral("Ctrl + Alt + S"));
    EXPECT_EQ(KeyFace::translateKey(13, layout, 2), QStringLiteral("W")) << "with Shift";
    // Ctrl+V conventionally types the control character 0x16, which would be useless as a face, so
    // the plain letter is expected.
    EXPECT_EQ(KeyFace::translateKey(9, layout, 1), QStringLiteral("v")) << "Ctrl types no control character here";
    EXPECT_EQ(KeyFace::keyCodeForCharacter(QStringLiteral("v"), layout), 9);
    EXPECT_FALSE(look::isNonASCIIInputSource(layout));

    // Keys are found by position name, both ways.
    for (quint32 code : {0u, 9u, 13u, 36u, 49u, 53u, 59u, 123u}) {
        const xcb_keycode_t keycode = stack.layout->keycodeFor(code);
        // X keycodes start at 8, so 0 is free to mean no key. Model codes have no such spare
        // value: 0 is the A key.
        EXPECT_NE(keycode, 0) << code;
        EXPECT_EQ(stack.layout->keyCodeFor(keycode), code);
    }
    EXPECT_EQ(stack.layout->keycodeFor(52), 0) << "no key at that code";
}

TEST(KeyboardX11, FacesFollowSetxkbmap)
{
    KeyboardX11Stack stack;
    ASSERT_TRUE(stack.isReady());
    // Declared after the stack so that it is destroyed first, while the layout it waits on still
    // exists. It also runs when an ASSERT leaves the test early.
    USLayoutAtEnd restore(stack);
    // Taken before any switch, to compare with the keycode found under the Russian layout at the
    // end.
    const xcb_keycode_t vKey = stack.layout->keycodeFor(9);
    QSignalSpy changes(stack.layout.get(), &platform::KeyboardLayout::changed);

    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("fr")}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return KeyFace::forKeyCode(13, stack.layout.get()).name == QStringLiteral("Z"); }, 5000))
        << KeyFace::forKeyCode(13, stack.layout.get()).name.toStdString();
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(KeyFace::forKeyCode(0, stack.layout.get()).name, QStringLiteral("Q"));
    EXPECT_EQ(KeyFace::forKeyCode(33, stack.layout.get()).name, QStringLiteral("^"))
        << "a dead key shows its own character";
    EXPECT_FALSE(look::isNonASCIIInputSource(stack.layout.get()));

    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("ru")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return look::isNonASCIIInputSource(stack.layout.get()); }, 5000));
    EXPECT_EQ(KeyFace::forKeyCode(13, stack.layout.get()).name, QStringLiteral("Ц"));
    EXPECT_FALSE(KeyFace::keyCodeForCharacter(QStringLiteral("v"), stack.layout.get())) << "no key types v";
    EXPECT_EQ(stack.layout->keycodeFor(9), vKey) << "the V position is the same key";
}

namespace {
// A window of ours that records the native scan codes of the keys pressed in it.
class KeyCatcher final : public QWidget {
public:
    std::vector<quint32> scanCodes;
    QStringList texts;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // On X11 Qt's native scan code is the X keycode, so it can be handed to the layout's scan
        // code lookups.
        scanCodes.push_back(e->nativeScanCode());
        texts << e->text();
    }
};
} // namespace

// What a view needs: a key event from the server names the model key by position, whatever the
// layout types there.
TEST(KeyboardX11, KeyEventsMapToModelKeysByPosition)
{
    KeyboardX11Stack stack;
    ASSERT_TRUE(stack.isReady());
    USLayoutAtEnd restore(stack);
    KeyCatcher window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // Faked keys go to the window with the keyboard focus, so tapping before this could lose them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));

    struct Case {
        const char* layout;
        quint32 keyCode;
        QString types;
    };
    const Case cases[] = {
        {"us", 13, QStringLiteral("w")},
        {"us", 53, QStringLiteral("\x1b")},
        {"fr", 13, QStringLiteral("z")},
        {"ru", 13, QStringLiteral("ц")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QLatin1String(c.layout)}));
        // Rows for code 13 wait for their own text, such as z on fr. The Escape row runs on us, so
        // it waits for code 13 to type w instead.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return stack.layout->keyText(13, 0) == (c.keyCode == 13 ? c.types : QStringLiteral("w")); }, 5000));
        // Cleared for each row, so that index 0 below is this row's first press.
        window.scanCodes.clear();
        window.texts.clear();
        stack.tap({c.keyCode});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.scanCodes.empty(); }, 5000)) << c.layout;
        EXPECT_EQ(window.texts.value(0), c.types) << c.layout;
        // On fr the press types z, yet its scan code must still lead back to 13, the code that
        // types w on us.
        EXPECT_EQ(stack.layout->keyCodeForScanCode(window.scanCodes[0]), c.keyCode) << c.layout;
        EXPECT_EQ(stack.layout->scanCodeForKeyCode(c.keyCode), window.scanCodes[0]) << c.layout;
    }
    EXPECT_EQ(stack.layout->keyCodeForScanCode(0), std::nullopt);
    // X keycodes end at 255, so 300 can name no key.
    EXPECT_EQ(stack.layout->keyCodeForScanCode(300), std::nullopt);
    EXPECT_EQ(stack.layout->scanCodeForKeyCode(52), std::nullopt) << "no key at that code";
}
