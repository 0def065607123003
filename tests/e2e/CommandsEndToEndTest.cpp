#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>

namespace {

// The built program over a real client window in front, driven by the keyboard and the tray menu
// as a user drives them.
class CommandsEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }
    QString folder() const { return home.filePath(QStringLiteral("Pictures/Quillbox")); }
    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(folder(), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }
    // Waits for the count of saved pictures to reach n.
    bool waitForFiles(qsizetype n)
    {
        return QTest::qWaitFor([&] { return savedFiles().size() >= n; }, 15000) && savedFiles().size() == n;
    }

    // Whether one of our windows covers the whole screen: the area selector is up.
    bool selectorShown()
    {
        for (const QByteArray& id : ownWindows())
            if (xdotoolOutput({QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)})
                    .contains("Geometry: 1920x1080"))
                return true;
        return false;
    }
    // Ctrl+Alt+A until one of our windows covers the whole screen and holds the keyboard: the area
    // selector is up. A press while the last capture is still being saved is refused, as it is for a
    // user, who presses again.
    bool startAreaSelection()
    {
        static const auto probe = platform::x11::Connection::open();
        const auto up = [&] { return selectorShown() && !testsupport::keyboardIsFree(*probe); };
        for (int press = 0; press < 4; ++press)
            if (xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}) && QTest::qWaitFor(up, 3000))
                return true;
        return false;
    }

    testsupport::TestClient client;
};

TEST_F(CommandsEndToEnd, TheFrontWindowComesFromItsShortcutAndFromTheTrayMenuAndIsNeverPastedBack)
{
    const quint32 window = captureFrontClientWindow(client);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitForFiles(1)) << savedFiles().join(QLatin1Char(' ')).toStdString()
                                 << firstOutputWith("").constData();
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.load(savedFiles().value(0)); }, 5000));
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_EQ(picture.pixelColor(160, 100), QColor(0x33, 0x66, 0xcc));
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(0x33, 0x66, 0xcc));

    // The tray menu's item does the same: right-click the icon, then click "Capture Front Window",
    // the fourth row of the menu that opens under the icon at the screen's top-right corner.
    ASSERT_TRUE(chooseFromTrayMenu({1750, 80}));
    EXPECT_TRUE(waitForFiles(2)) << savedFiles().join(QLatin1Char(' ')).toStdString();

    // Nothing was typed into the client: a front window is never pasted back.
    client.command(QStringLiteral("noop"));
    EXPECT_TRUE(client.keyReports().filter(QStringLiteral("Ctrl+V")).isEmpty())
        << client.keyReports().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(CommandsEndToEnd, AnAreaIsSavedWithTheClientsPixelsRepeatedAsASecondFileAndEscapeFreesTheKeyboard)
{
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open under 40 40 560 440 #2e8b57 title=Under"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QByteArray active = activeWindow();
    ASSERT_FALSE(active.isEmpty());

    ASSERT_TRUE(startAreaSelection());
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("180"),
                 QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("250"), QStringLiteral("sleep"),
                 QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitForFiles(1)) << firstOutputWith("").constData();
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.load(savedFiles().value(0)); }, 5000));
    ASSERT_EQ(picture.size(), QSize(200, 150));
    for (const QPoint at : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 149), QPoint(199, 149), QPoint(100, 75)})
        EXPECT_EQ(picture.pixelColor(at), QColor(0x2e, 0x8b, 0x57)) << at.x() << "," << at.y();
    // The application in front stayed in front all along.
    EXPECT_EQ(activeWindow(), active);

    // The same area again, as a second file.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}));
    ASSERT_TRUE(waitForFiles(2));
    // The file is there before the delivery has ended; a shortcut pressed meanwhile is refused.
    ASSERT_TRUE(deliveriesEnded(2));

    // Escape ends a selection with nothing saved, and the keyboard is the client's again.
    ASSERT_TRUE(startAreaSelection()) << firstOutputWith("").constData();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // A key typed before the selector has let the keyboard go would still be the selector's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selectorShown(); }, 10000));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
    // The reports so far, after a round trip through the client.
    const auto keys = [&] {
        client.command(QStringLiteral("noop"));
        return client.keyReports();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keys().filter(QStringLiteral("key X ")).isEmpty(); }, 5000))
        << keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(savedFiles().size(), 2);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(CommandsEndToEnd, TheWindowListFindsTheClientByItsTitleAndReturnSavesItsPixels)
{
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open ledger 200 200 300 180 #8b1a1a title=Ledger"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    // The list takes the focus once it is up.
    ASSERT_TRUE(openWindowListAndType(QStringLiteral("ledger")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitForFiles(1)) << firstOutputWith("").constData();
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.load(savedFiles().value(0)); }, 5000));
    EXPECT_EQ(picture.size(), QSize(300, 180));
    EXPECT_EQ(picture.pixelColor(150, 90), QColor(0x8b, 0x1a, 0x1a));
    // The list gave the focus back to the window the user came from.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QByteArray::number(window); }, 5000));
}

} // namespace
