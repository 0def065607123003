// Which desktop entry names the application of a real window: the application id the window gives
// first, then its class, preferring of the entries that claim one class the one that starts it.

#include "e2e/ForeignClients.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11Screen.h"
#include "x11support/SharedXServer.h"
#include "x11support/X11Helpers.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::x11;

// Desktop entries in a folder of their own, the only one looked at while the object lives.
class OwnDesktopEntries {
public:
    OwnDesktopEntries() : savedHome_(qgetenv("XDG_DATA_HOME")), savedDirs_(qgetenv("XDG_DATA_DIRS"))
    {
        EXPECT_TRUE(QDir(dirs_.path()).mkpath(QStringLiteral("applications")));
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dirs_.path().toLocal8Bit());
    }
    ~OwnDesktopEntries()
    {
        restore("XDG_DATA_HOME", savedHome_);
        restore("XDG_DATA_DIRS", savedDirs_);
    }
    void add(const QString& id, const QByteArray& keys)
    {
        QFile entry(dirs_.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\n" + keys);
    }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QTemporaryDir home_, dirs_;
    QByteArray savedHome_, savedDirs_;
};

// The windows of one listing, or none when it failed.
std::optional<std::vector<ShareableWindow>> listing(X11Screen& screen)
{
    std::optional<X11Screen::Result<ShareableContent>> result;
    QObject context;
    screen.shareableContent(false, &context, [&](X11Screen::Result<ShareableContent> r) { result = std::move(r); });
    if (!testsupport::eventually([&] { return result.has_value(); }) || !result->hasValue())
        return std::nullopt;
    return result->value().windows;
}

const ShareableWindow* find(const std::vector<ShareableWindow>& windows, quint32 id)
{
    const auto w = std::find_if(windows.begin(), windows.end(),
                                [&](const ShareableWindow& s) { return s.windowID == id; });
    return w == windows.end() ? nullptr : &*w;
}

// The cases start xterm on the shared server; the programs keep the system's data folders (GTK
// needs its settings' schemas from there).
class ApplicationNames : public testing::Test {
protected:
    void SetUp() override
    {
        xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (xterm.isEmpty())
            GTEST_SKIP() << "xterm is not installed (scripts/install-deps installs it)";
        environment.insert(QStringLiteral("DISPLAY"), server.display());
    }

    const testsupport::XServer& server = *testsupport::sharedXServer;
    QString xterm;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(ApplicationNames, WindowsAreNamedByTheirApplicationIdThenByTheEntryThatStartsThem)
{
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo")); // Xvfb has no GL
    OwnDesktopEntries entries;
    // Two entries claim xterm's class; the first in order starts another program.
    entries.add(QStringLiteral("a-other-terminal"),
                "Name=Other Terminal\nStartupWMClass=XTerm\nExec=/opt/other/xterm\n");
    entries.add(QStringLiteral("b-terminal"), "Name=Terminal\nStartupWMClass=XTerm\nExec=xterm -class XTerm\n");
    entries.add(QStringLiteral("c-by-name"), "Name=Another Terminal\nStartupWMClass=Pathterm\nExec=xterm-like\n");
    entries.add(QStringLiteral("d-by-path"),
                "Name=Terminal by Path\nStartupWMClass=Pathterm\nExec=" + xterm.toUtf8() + "\n");
    entries.add(QStringLiteral("org.example.Notes"), "Name=Notes\nExec=notes\n");
    entries.add(QStringLiteral("org.example.Kde"), "Name=Plasma Notes\nExec=kde-notes\n");
    entries.add(QStringLiteral("org.example.Started"), "Name=Started by Exec\nExec=xterm -class Unclaimed\n");
    // A real GTK 4 program: its class is its binary's name, which no entry claims.
    entries.add(QStringLiteral("org.example.Factory4"), "Name=Widget Factory\nExec=gtk4-widget-factory\n");

    struct Case {
        const char* title;
        QStringList args;    // more arguments to xterm
        QStringList gtkID;   // _GTK_APPLICATION_ID, when set
        QStringList kdeFile; // _KDE_NET_WM_DESKTOP_FILE, when set
        QString name;
        QString id;
        QString program = QStringLiteral("xterm");
    };
    const std::vector<Case> cases{
        {"by class", {}, {}, {}, QStringLiteral("Terminal"), QStringLiteral("b-terminal")},
        // An Exec that gives the program's own path, over an entry first in order.
        {"by class, by the program's path",
         {QStringLiteral("-class"), QStringLiteral("Pathterm")},
         {},
         {},
         QStringLiteral("Terminal by Path"),
         QStringLiteral("d-by-path")},
        {"by GTK application id",
         {},
         {QStringLiteral("org.example.Notes")},
         {},
         QStringLiteral("Notes"),
         QStringLiteral("org.example.Notes")},
        {"by KDE desktop file",
         {},
         {},
         {QStringLiteral("org.example.Kde.desktop")},
         QStringLiteral("Plasma Notes"),
         QStringLiteral("org.example.Kde")},
        {"the desktop file before the GTK id",
         {},
         {QStringLiteral("org.example.Notes")},
         {QStringLiteral("org.example.Kde")},
         QStringLiteral("Plasma Notes"),
         QStringLiteral("org.example.Kde")},
        {"an id without an entry falls back to the class",
         {},
         {QStringLiteral("org.example.Missing")},
         {},
         QStringLiteral("Terminal"),
         QStringLiteral("b-terminal")},
        // As GTK 4 programs come without a session bus: a class no entry claims, no id.
        {"no entry claims the class: the entry that starts the program",
         {QStringLiteral("-class"), QStringLiteral("Unclaimed")},
         {},
         {},
         QStringLiteral("Started by Exec"),
         QStringLiteral("org.example.Started")},
        {"GTK 4",
         {},
         {},
         {},
         QStringLiteral("Widget Factory"),
         QStringLiteral("org.example.Factory4"),
         QStringLiteral("gtk4-widget-factory")},
    };

    std::vector<std::unique_ptr<testsupport::ForeignClient>> clients;
    std::vector<quint32> windows;
    std::vector<Case> shown;
    for (const Case& c : cases) {
        const bool terminal = c.program == QLatin1String("xterm");
        if (!terminal && QStandardPaths::findExecutable(c.program).isEmpty()) {
            std::cout << "[ SKIPPED  ] " << c.title << ": " << c.program.toStdString() << " is not installed\n";
            continue;
        }
        shown.push_back(c);
        const QString title = terminal ? QStringLiteral("Names ") + QLatin1String(c.title)
                                       : QStringLiteral("GTK Widget Factory");
        clients.push_back(std::make_unique<testsupport::ForeignClient>(
            environment, terminal ? xterm : c.program,
            terminal ? QStringList{QStringLiteral("-T"), title, QStringLiteral("-geometry"), QStringLiteral("20x2")}
                           + c.args + QStringList{QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")}
                     : QStringList{}));
        ASSERT_TRUE(clients.back()->started());
        QByteArray id;
        ASSERT_TRUE(testsupport::eventually(
            [&] {
                id = server
                         .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                          QStringLiteral("^") + title + QLatin1Char('$')})
                         .split('\n')
                         .value(0);
                return !id.isEmpty();
            },
            10000))
            << c.title;
        windows.push_back(id.toUInt());
        // Set on the window by another client, as the toolkits set them on their own.
        for (const auto& [property, value] : {std::pair(QStringLiteral("_GTK_APPLICATION_ID"), c.gtkID),
                                              std::pair(QStringLiteral("_KDE_NET_WM_DESKTOP_FILE"), c.kdeFile)})
            if (!value.isEmpty())
                server.run(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("-f"), property,
                            QStringLiteral("8u"), QStringLiteral("-set"), property, value.front()});
    }

    auto events = EventConnection::open(server.display().toLatin1());
    auto requests = Connection::open(server.display().toLatin1());
    ASSERT_TRUE(events && requests);
    platform::linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock); // scans the entries above on first use
    // Listed once the window manager has taken every window in.
    std::vector<ShareableWindow> listed;
    const auto everyWindowListed = [&] {
        const auto windowsNow = listing(screen);
        if (!windowsNow)
            return false;
        listed = *windowsNow;
        return std::all_of(windows.begin(), windows.end(), [&](quint32 id) { return find(listed, id) != nullptr; });
    };
    ASSERT_TRUE(testsupport::eventually(everyWindowListed, 10000));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].title);
        const ShareableWindow* w = find(listed, windows[i]);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->owningApplication);
        EXPECT_EQ(w->owningApplication->applicationName, shown[i].name);
        EXPECT_EQ(w->owningApplication->bundleIdentifier, shown[i].id);
    }
}

// What a process resolves to is kept from one listing to the next, the entries it was matched to
// with it; an entry added to their folder meanwhile still names the window at the next listing.
TEST_F(ApplicationNames, AnEntryAddedAfterAListingNamesTheWindowAtTheNext)
{
    OwnDesktopEntries entries;
    const QString title = QStringLiteral("Names a latecomer");
    testsupport::ForeignClient client(environment, xterm,
                                      {QStringLiteral("-T"), title, QStringLiteral("-geometry"), QStringLiteral("20x2"),
                                       QStringLiteral("-class"), QStringLiteral("Latecomer"), QStringLiteral("-e"),
                                       QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(client.started());
    QByteArray id;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            id = server
                     .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                      QStringLiteral("^") + title + QLatin1Char('$')})
                     .split('\n')
                     .value(0);
            return !id.isEmpty();
        },
        10000));

    auto events = EventConnection::open(server.display().toLatin1());
    auto requests = Connection::open(server.display().toLatin1());
    ASSERT_TRUE(events && requests);
    platform::linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock);
    std::optional<std::vector<ShareableWindow>> listed;
    ASSERT_TRUE(
        testsupport::eventually([&] { return (listed = listing(screen)) && find(*listed, id.toUInt()); }, 10000));
    const ShareableWindow* before = find(*listed, id.toUInt());
    ASSERT_TRUE(before->owningApplication);
    EXPECT_EQ(before->owningApplication->applicationName, QStringLiteral("Latecomer")) << "named by its class";

    entries.add(QStringLiteral("org.example.Latecomer"), "Name=Late Terminal\nStartupWMClass=Latecomer\nExec=xterm\n");
    listed = listing(screen);
    ASSERT_TRUE(listed);
    const ShareableWindow* after = find(*listed, id.toUInt());
    ASSERT_TRUE(after && after->owningApplication);
    EXPECT_EQ(after->owningApplication->applicationName, QStringLiteral("Late Terminal"));
    EXPECT_EQ(after->owningApplication->bundleIdentifier, QStringLiteral("org.example.Latecomer"));
}

} // namespace
