#include "e2e/RunningProgram.h"
#include "support/TestClient.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>

namespace {

// The built program over a real client window in front, driven by the keyboard and the tray menu
// as a user drives them.
class CommandsEndToEnd : public testsupport::RunningProgram {
protected:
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

    testsupport::TestClient client;
};

TEST_F(CommandsEndToEnd, TheFrontWindowComesFromItsShortcutAndFromTheTrayMenuAndIsNeverPastedBack)
{
    ASSERT_TRUE(client.start(QStringLiteral(QUILLBOX_TEST_CLIENT), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open front 300 200 320 200 #3366cc title=Front"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));

    ASSERT_TRUE(xdotool({"key", "ctrl+alt+s"}));
    ASSERT_TRUE(waitForFiles(1)) << savedFiles().join(' ').toStdString() << firstOutputWith("").constData();
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.load(savedFiles().value(0)); }, 5000));
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_EQ(picture.pixelColor(160, 100), QColor(0x33, 0x66, 0xcc));
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(0x33, 0x66, 0xcc));

    // The tray menu's item does the same: right-click the icon, then click "Capture Front Window",
    // the fourth row of the menu that opens under the icon at the screen's top-right corner.
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^Quillbox$", "mousemove",
                         "--window", "%1", "4", "4", "click", "3"}));
    QTest::qWait(700);
    ASSERT_TRUE(xdotool({"mousemove", "1750", "80", "sleep", "0.3", "click", "1"}));
    EXPECT_TRUE(waitForFiles(2)) << savedFiles().join(' ').toStdString();

    // Nothing was typed into the client: a front window is never pasted back.
    client.command(QStringLiteral("raise front"));
    EXPECT_TRUE(client.keyReports().filter(QStringLiteral("Ctrl+V")).isEmpty()) << client.keyReports().join(' ').toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
