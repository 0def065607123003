/*
 * Checks how a session is recognised as Wayland, how a desktop entry's Exec line becomes a program
 * with arguments, which entries may be launched, and what openSettings does with the result. The
 * free functions are tried first on tables of cases. The last test joins them in
 * LinuxScreenAccess, which takes the Wayland flag, the desktop names and the application folders
 * as arguments, so that a temporary folder can take the place of the installed applications.
 */
#include "platform/linux/LinuxScreenAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(LinuxScreenAccess, X11GrantsAccessWithoutAPromptAndWaylandHidesWindows)
{
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {"x11", "", false},      {"", "", false},       {"tty", "", false},
        {"wayland", "", true},   {"Wayland", "", true}, {"x11", "wayland-0", true},
        {"", "wayland-1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType) + " / " + c.waylandDisplay);
        // Either sign is enough: a session type of wayland in any letter case, or a display name
        // that is not empty. So "x11" with "wayland-0" counts as Wayland.
        const bool wayland = platform::linuxos::isWaylandSession(QString::fromUtf8(c.sessionType),
                                                                 QString::fromUtf8(c.waylandDisplay));
        EXPECT_EQ(wayland, c.wayland);
        platform::linuxos::LinuxScreenAccess access(wayland);
        EXPECT_TRUE(access.preflight());
        EXPECT_TRUE(access.requestPrompt());
        // Access counts as granted in both kinds of session; only the promise of a full window
        // list depends on it.
        EXPECT_EQ(access.listsAllWindows(), !c.wayland);
    }
}

TEST(LinuxScreenAccess, ADesktopEntrysExecIsSplitAsTheSpecificationQuotesIt)
{
    struct Case {
        const char* exec;
        std::optional<QStringList> command;
    };
    const Case cases[] = {
        {"gnome-control-center privacy",
         QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("privacy")}},
        {"settings %U --panel %i", QStringList{QStringLiteral("settings"), QStringLiteral("--panel")}},
        {R"("/opt/My Settings/bin/settings" --page "screen")",
         QStringList{QStringLiteral("/opt/My Settings/bin/settings"), QStringLiteral("--page"),
                     QStringLiteral("screen")}},
        {R"(settings "a \\"b\\" \\$HOME")", QStringList{QStringLiteral("settings"), QStringLiteral(R"(a "b" $HOME)")}},
        {"settings 100%%", QStringList{QStringLiteral("settings"), QStringLiteral("100%")}},
        {"settings \"unterminated", std::nullopt},
        {"settings %z", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(platform::linuxos::desktopEntryCommand(QString::fromUtf8(c.exec)), c.command);
    }
}

namespace {

// An application folder with one settings entry in it.
struct EntryFolder {
    QTemporaryDir dir;
    // Writing the same name again replaces the earlier entry. The file is closed when this
    // returns, so its whole text is on disk before the caller uses the path.
    QString write(const QString& name, const QString& body)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
        return file.fileName();
    }
};

} // namespace

TEST(LinuxScreenAccess, OnlyAnInstalledVisibleApplicationEntryIsLaunched)
{
    EntryFolder folder;
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    struct Case {
        const char* name;
        QString body;
        bool launches;
    };
    const QString exec = QStringLiteral("Exec=touch \"/tmp/a file\" %U\n");
    // NoDisplay only keeps an entry out of menus, so it still launches, whereas Hidden means the
    // entry counts as deleted. The last case has a usable Exec, but outside the Desktop Entry
    // group.
    const Case cases[] = {
        {"an application", QStringLiteral("[Desktop Entry]\nType=Application\nNoDisplay=true\n") + exec, true},
        {"a hidden one", QStringLiteral("[Desktop Entry]\nType=Application\nHidden=true\n") + exec, false},
        {"a link", QStringLiteral("[Desktop Entry]\nType=Link\n") + exec, false},
        {"its TryExec missing",
         QStringLiteral("[Desktop Entry]\nType=Application\nTryExec=/nonexistent/settings\n") + exec, false},
        {"its program missing",
         QStringLiteral("[Desktop Entry]\nType=Application\nExec=no-such-settings-program privacy\n"), false},
        {"Exec in another group",
         QStringLiteral("[Desktop Action Other]\n") + exec + QStringLiteral("[Desktop Entry]\nType=Application\n"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto launch = platform::linuxos::desktopEntryLaunch(folder.write(QStringLiteral("entry.desktop"), c.body));
        EXPECT_EQ(launch.has_value(), c.launches);
        if (launch) {
            // The bare name is replaced by the full path found on PATH, the quoted argument stays
            // one despite its space, and %U is gone.
            EXPECT_EQ(*launch, (QStringList{touch, QStringLiteral("/tmp/a file")}));
        }
    }
}

TEST(LinuxScreenAccess, SettingsOpenTheDesktopsOwnProgramOrSayWhereTheSettingIs)
{
    using platform::linuxos::LinuxScreenAccess;
    EntryFolder folder;
    // The space makes the quotes in the Exec line below matter: split there, touch would create
    // other files and the marker would never appear.
    const QString marker = folder.dir.filePath(QStringLiteral("opened marker"));
    const QStringList gnome{QStringLiteral("ubuntu"), QStringLiteral("GNOME")};

    // No entry yet: GNOME's place is named; other desktops have no switch at all.
    const QString privacy = QStringLiteral("This desktop keeps its privacy settings in Settings, under Privacy.");
    struct Case {
        const char* name;
        QStringList desktops;
        bool wayland;
        QString where;
    };
    const Case cases[] = {
        {"GNOME without its privacy panel", gnome, false, privacy},
        {"another desktop on X11",
         {QStringLiteral("XFCE")},
         false,
         QStringLiteral("This desktop keeps no screen access switch: under X11 every program may read the screen.")},
        {"another desktop on Wayland",
         {QStringLiteral("KDE")},
         true,
         QStringLiteral("This desktop keeps no screen access switch: under Wayland it shows this program only some "
                        "windows. Log in with an X11 session for the full window list.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The only folder searched is still empty, so these cases must run before the panel's
        // entry is written below.
        LinuxScreenAccess access(c.wayland, c.desktops, {folder.dir.path()});
        const platform::SettingsOpening opening = access.openSettings();
        EXPECT_FALSE(opening.opened);
        EXPECT_EQ(opening.where, c.where);
    }

    // The panel's entry is started as its program, with no shell between.
    folder.write(QStringLiteral("gnome-privacy-panel.desktop"),
                 QStringLiteral("[Desktop Entry]\nType=Application\nExec=touch \"%1\"\n").arg(marker));
    // The missing folder comes first, so the search has to go on past it to find the entry.
    LinuxScreenAccess access(false, gnome, {QStringLiteral("/nonexistent"), folder.dir.path()});
    const platform::SettingsOpening opening = access.openSettings();
    EXPECT_TRUE(opening.opened);
    EXPECT_TRUE(opening.where.isEmpty());
    // The program runs as a process of its own, so the marker may appear after openSettings has
    // returned; the wait allows it five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000));
}
