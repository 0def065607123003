/*
 * Checks the rules that turn raw X11 facts into what the rest of the program works with: a
 * window's layer, the monitor behind each Qt screen, a display's id and an application's name.
 * Most checks pass tables of hand-made records to plain functions and compare the results. The
 * shared X server is needed only where the input comes from it, for the atoms of the window types
 * and for the one monitor it has.
 */
#include "platform/x11/X11Screen.h"
#include "x11support/SharedXServer.h"

#include <gtest/gtest.h>

using namespace platform::x11;

// A redirected window with no type or the normal type goes from layer 0 to 101, while a tooltip
// stays at 25 even when redirected. In the last case the unknown first atom is skipped and the
// tooltip after it wins over the popup menu, giving 25 and not 101.
TEST(X11ScreenRules, WindowLayersFollowTypeStateAndRedirect)
{
    auto c = Connection::open(testsupport::sharedXServer->display().toLatin1());
    ASSERT_TRUE(c);
    // Atoms are numbers that the server hands out, so the table below can be filled only after
    // connecting to it.
    const WindowAtoms a(*c);
    struct Case {
        std::vector<xcb_atom_t> types;
        bool overrideRedirect;
        int layer;
    } cases[] = {
        {{}, false, 0},
        {{a.typeNormal}, false, 0},
        {{a.typeDialog}, false, 0},
        {{a.typeUtility}, false, 0},
        {{a.typeDock}, false, 20},
        {{a.typeTooltip}, true, 25},
        {{a.typeNotification}, false, 25},
        {{a.typePopupMenu}, true, 101},
        {{a.typeDropdownMenu}, true, 101},
        {{a.typeMenu}, true, 101},
        {{a.typeCombo}, true, 101},
        {{}, true, 101},
        {{a.typeNormal}, true, 101},
        // the first type the window manager knows decides
        {{XCB_ATOM_STRING, a.typeTooltip, a.typePopupMenu}, true, 25},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        WindowRecord r;
        r.types = cases[i].types;
        r.overrideRedirect = cases[i].overrideRedirect;
        // A window manager leaves override-redirect windows alone, so the two flags are set as
        // opposites.
        r.managed = !cases[i].overrideRedirect;
        EXPECT_EQ(windowLayer(r, a), cases[i].layer) << "case " << i;
    }
}

TEST(X11ScreenRules, ScreensMatchMonitorsByNameThenGeometry)
{
    const std::vector<Monitor> monitors{{QStringLiteral("DP-1"), 0x42, true, QRect(0, 0, 2880, 1800)},
                                        {QStringLiteral("B"), 0x80000123, false, QRect(2880, 0, 1920, 1080)},
                                        {QStringLiteral("HDMI-1"), 0x43, false, QRect(0, 1800, 800, 600)}};
    const std::vector<QtScreen> screens{
        {QStringLiteral("B"), {}, QRect(0, 0, 10, 10), 1},             // by name, whatever the geometry
        {QStringLiteral("other"), {}, QRect(0, 0, 2880, 1800), 2},     // its geometry's monitor goes by name
        {QStringLiteral("DP-1"), {}, QRect(0, 0, 1, 1), 1},            // ... to this one
        {QStringLiteral("VIRTUAL1"), {}, QRect(0, 1800, 800, 600), 1}, // by geometry
        {QStringLiteral("gone"), {}, QRect(5, 5, 5, 5), 1},
    };
    // Gives one entry per screen, holding the index of its monitor or nothing. Names are settled
    // for all screens before geometry: screen 1 has the rectangle of monitor 0, but screen 2
    // further down carries its name, so screen 1 is left without one.
    const auto match = matchScreens(screens, monitors);
    ASSERT_EQ(match.size(), 5u);
    EXPECT_EQ(match[0], std::optional<size_t>(1));
    EXPECT_EQ(match[1], std::nullopt);
    EXPECT_EQ(match[2], std::optional<size_t>(0));
    EXPECT_EQ(match[3], std::optional<size_t>(2));
    EXPECT_EQ(match[4], std::nullopt);

    // The first listed output gives the id. With no outputs the id is made from the first argument
    // with the top bit set: 77 is 0x4D, hence 0x8000004D.
    EXPECT_EQ(monitorDisplayID(77, {0x42, 0x43}), 0x42u);
    EXPECT_EQ(monitorDisplayID(77, {}), 0x8000004Du);
}

TEST(X11ScreenRules, TheOneMonitorOfThisServerMatchesItsQtScreen)
{
    auto c = Connection::open(testsupport::sharedXServer->display().toLatin1());
    ASSERT_TRUE(c);
    const auto monitors = readMonitors(*c);
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect, QRect(0, 0, 1920, 1080));
    // Joins two independent sources, Qt's list of screens and the monitors read over the test's
    // own connection.
    const auto match = matchScreens(qtScreens(), monitors);
    ASSERT_EQ(match.size(), 1u);
    EXPECT_EQ(match[0], std::optional<size_t>(0));
}

TEST(X11ScreenRules, DesktopEntriesNameApplications)
{
    struct Case {
        const char* content;
        // The encoding and modifier are dropped and the closest name is taken: de_AT.UTF-8 finds
        // Name[de_AT] before Name[de], de_DE@euro falls back to Name[de], and C uses the plain
        // Name.
        const char* locale;
        std::optional<QString> name; // none: not an application entry
        QString wmClass;
        // Arguments such as %F are cut off, and a leading env with its assignments is skipped. The
        // quoted path keeps its space, and its backslashes are unescaped twice, once as a string
        // value and once for the quotes: four in the entry become two, then one. Rows that leave
        // this out expect an empty string.
        QString exec; // the program it starts
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n",
         "de_AT.UTF-8",
         QStringLiteral("Dateien AT"),
         {}},
        {"[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n",
         "de_DE@euro",
         QStringLiteral("Dateien"),
         {}},
        {"[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n", "C", QStringLiteral("Files"), {}},
        {"# comment\n[Desktop Entry]\nType=Application\nName=Two\\sWords\nStartupWMClass=two-words\n", "C",
         QStringLiteral("Two Words"), QStringLiteral("two-words")},
        {"[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n", "C", std::nullopt, {}},
        {"[Desktop Entry]\nType=Link\nName=Site\n", "C", std::nullopt, {}},
        {"[Desktop Action new]\nName=Wrong group\n[Desktop Entry]\nType=Application\nName=Right\n",
         "C",
         QStringLiteral("Right"),
         {}},
        {"[Desktop Entry]\nType=Application\nName=Designer\nExec=/usr/lib/qt6/bin/designer %F\n",
         "C",
         QStringLiteral("Designer"),
         {},
         QStringLiteral("/usr/lib/qt6/bin/designer")},
        {"[Desktop Entry]\nType=Application\nName=Run\nExec=env LANG=C A=1 \"/opt/My App/r\\\\\\\\un\" --go\n",
         "C",
         QStringLiteral("Run"),
         {},
         QStringLiteral("/opt/My App/r\\un")},
        {"[Desktop Entry]\nType=Application\nName=Plain\nExec=painter\n",
         "C",
         QStringLiteral("Plain"),
         {},
         QStringLiteral("painter")},
    };
    for (const Case& c : cases) {
        const auto entry = parseDesktopEntry(QByteArray(c.content), QStringLiteral("org.example.App"),
                                             QString::fromLatin1(c.locale));
        // Compared before either value is read, so a row without a name ends at the check below
        // and *c.name is read only when it exists.
        ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.content;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, *c.name) << c.content;
        EXPECT_EQ(entry->id, QStringLiteral("org.example.App"));
        EXPECT_EQ(entry->startupWMClass, c.wmClass);
        EXPECT_EQ(entry->exec, c.exec) << c.content;
    }
}
