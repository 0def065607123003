#include "e2e/RunningProgram.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <xcb/xcb.h>

#include <memory>

namespace {

constexpr quint32 ctrlAltFlags = 0x900;

// The keycode that types `keysym` in the server's keyboard map; 0 when none does.
xcb_keycode_t keycodeFor(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr), &free);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
        if (syms[i] == keysym)
            return xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    return 0;
}

// Whether another client could take Ctrl+Alt+`keysym` now: the program holds it not. (Taken and
// given back at once; call it only while the program does not mean to take that combination.)
bool ctrlAltIsFree(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_keycode_t code = keycodeFor(c, keysym);
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    std::unique_ptr<xcb_generic_error_t, decltype(&free)> refused(
        xcb_request_check(c, xcb_grab_key_checked(c, 0, root, ctrlAlt, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &free);
    if (refused)
        return false;
    xcb_ungrab_key(c, code, root, ctrlAlt);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

// The built program's Settings, opened from the tray menu, with the window list's shortcut recorded
// from keys pressed through XTest as a user presses them.
class ShortcutsEndToEnd : public testsupport::RunningProgram {
protected:
    // What the program stored under `key`, none when nothing is.
    std::optional<QJsonObject> storedShortcut(const QString& key) const
    {
        QFile file(home.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(key);
        if (!value.isString())
            return std::nullopt;
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    }
    bool waitForStored(quint32 code)
    {
        const QJsonObject expected{{QStringLiteral("code"), qint64(code)},
                                   {QStringLiteral("flags"), qint64(ctrlAltFlags)}};
        return QTest::qWaitFor([&] { return storedShortcut(QStringLiteral("shortcut.1")) == expected; }, 10000);
    }

    bool pickerShown() { return !visibleWindows(QStringLiteral("^Capture Window$")).isEmpty(); }

    // Right-click the tray icon at the screen's top-right corner, then "Settings…", the seventh row.
    void openSettings()
    {
        ASSERT_TRUE(chooseFromTrayMenu({1750, 150}));
        // Up and placed once it has the keyboard.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return visibleWindows(QStringLiteral("^Quillbox Settings$")).contains(activeWindow()); }, 10000));
    }

    // A click on the "Capture window" row's keycaps: the first row, at the pane's trailing edge.
    void recordWindowListShortcut()
    {
        const QByteArray settings = visibleWindows(QStringLiteral("^Quillbox Settings$")).value(0);
        ASSERT_FALSE(settings.isEmpty());
        const QByteArray shell = xdotoolOutput(
            {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(settings)});
        QMap<QByteArray, int> geometry;
        for (const QByteArray& line : shell.split('\n'))
            if (const auto parts = line.split('='); parts.size() == 2)
                geometry[parts[0]] = parts[1].toInt();
        ASSERT_EQ(geometry.value("WIDTH"), 840) << shell.constData();
        const int x = geometry.value("X") + geometry.value("WIDTH") - 49;
        const int y = geometry.value("Y") + 105;
        ASSERT_TRUE(
            xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("sleep"),
                     QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")}));
        // Recording has begun once the program has let go of its shortcuts (Ctrl+Alt+R, the repeat,
        // among them): before, a combination pressed would be a shortcut, not a recording.
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> probe(
            xcb_connect(testsupport::sharedXServer->display().toLocal8Bit().constData(), nullptr), &xcb_disconnect);
        ASSERT_EQ(xcb_connection_has_error(probe.get()), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctrlAltIsFree(probe.get(), 'r'); }, 10000));
    }

    // The program takes its keys in order, and what follows each waits for what it shows.
    bool key(const char* combination) { return xdotool({QStringLiteral("key"), QLatin1String(combination)}); }
};

TEST_F(ShortcutsEndToEnd, ARecordedShortcutIsStoredAndOpensTheWindowListAndTakenCombinationsAreRefused)
{
    openSettings();
    recordWindowListShortcut();
    ASSERT_TRUE(key("ctrl+alt+k"));
    ASSERT_TRUE(waitForStored(40)) << firstOutputWith("").constData();

    // The new combination opens the window list; the old one no longer does.
    ASSERT_TRUE(key("ctrl+alt+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerShown(); }, 10000));
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pickerShown(); }, 10000));
    ASSERT_TRUE(key("ctrl+alt+w"));
    EXPECT_FALSE(QTest::qWaitFor([&] { return pickerShown(); }, 2000));

    // Another action's combination is refused and the recording goes on: the next one is taken.
    // Back in front once the window manager lets it be had again after the list.
    ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Settings$")));
    recordWindowListShortcut();
    ASSERT_TRUE(key("ctrl+alt+r"));
    ASSERT_TRUE(key("ctrl+alt+j"));
    EXPECT_TRUE(waitForStored(38));

    // Another X client holds Ctrl+Alt+L with Caps Lock: the shortcut could not work in every state,
    // so it is refused too.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(
        xcb_connect(testsupport::sharedXServer->display().toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
    const xcb_keycode_t l = keycodeFor(other.get(), 'l');
    ASSERT_NE(l, 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    std::unique_ptr<xcb_generic_error_t, decltype(&free)> grabFailed(
        xcb_request_check(other.get(), xcb_grab_key_checked(other.get(), 0, root,
                                                            XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK,
                                                            l, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &free);
    ASSERT_EQ(grabFailed, nullptr);

    recordWindowListShortcut();
    ASSERT_TRUE(key("ctrl+alt+l"));
    ASSERT_TRUE(key("ctrl+alt+m"));
    EXPECT_TRUE(waitForStored(46));
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
