#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"

#include <QDirIterator>

namespace {

// Rows of the tray menu and places in the settings window, as a user finds them on the screen. The
// window is tall enough here for the General pane to show whole, without a scroll bar beside it: its
// switches end 28 + 14 points in from the window's right edge.
const QPoint settingsRow(1650, 150);
const QPoint outputTile(75, 60), chooseButton(756, 96), jpegSegment(766, 153);
const QPoint generalTile(75, 98), loginSwitch(783, 96), restartButton(741, 520);

class SettingsEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }
    QList<QByteArray> settingsWindows() { return visibleWindows(QStringLiteral("^Quillbox Settings$")); }
};

TEST_F(SettingsEndToEnd, AFolderAndJpegChosenInTheWindowTakeTheNextCapture)
{
    ASSERT_TRUE(chooseFromTrayMenu(settingsRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsWindows().size() == 1; }, 10000))
        << firstOutputWith("").constData();
    // Asked again, the same window comes forward.
    ASSERT_TRUE(chooseFromTrayMenu(settingsRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == settingsWindows().value(0); }, 10000));
    EXPECT_EQ(settingsWindows().size(), 1);
    const QPoint window = windowPosition(settingsWindows().value(0));
    ASSERT_NE(window, QPoint(-1, -1));

    // The Output pane, its Choose… button and the folder chooser.
    const auto chooserUp = [&] { return !visibleWindows(QStringLiteral("^Find Directory$")).isEmpty(); };
    for (int attempt = 0; attempt < 3 && !chooserUp(); ++attempt) {
        ASSERT_TRUE(clickAt(window + outputTile));
        ASSERT_TRUE(clickAt(window + chooseButton));
        (void)QTest::qWaitFor(chooserUp, 3000);
    }
    ASSERT_TRUE(chooserUp());
    const QString chosen = home.filePath(QStringLiteral("Chosen shots"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), chosen}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedDefaults().value(QStringLiteral("outputFolder")).toString() == chosen; }, 10000))
        << QJsonDocument(storedDefaults()).toJson().constData();
    EXPECT_FALSE(chooserUp());

    ASSERT_TRUE(clickAt(window + jpegSegment));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedDefaults().value(QStringLiteral("outputFormat")).toString() == QStringLiteral("jpeg"); },
        10000))
        << QJsonDocument(storedDefaults()).toJson().constData();

    // The next capture lands there as JPEG.
    testsupport::TestClient client;
    ASSERT_NE(captureFrontClientWindow(client), 0u);
    const auto files = [&] { return QDir(chosen).entryList(QDir::Files); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files().isEmpty() && entriesOf(chosen) == files(); }, 15000))
        << firstOutputWith("").constData();
    const QStringList saved = files();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].endsWith(QStringLiteral(".jpg"))) << saved[0].toStdString();
    QFile file(QDir(chosen).filePath(saved[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(3) == QByteArray("\xff\xd8\xff")) << "a JPEG file";
    const QImage picture(file.fileName());
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("Pictures/Quillbox"))).exists()
                 && !entriesOf(home.filePath(QStringLiteral("Pictures/Quillbox"))).isEmpty());
    EXPECT_EQ(storedDefaults().value(QStringLiteral("outputFormat")).toString(), QStringLiteral("jpeg"));
}

// Turning it off keeps the entry, hidden, so that it also masks a system-wide entry of that name; the
// autostart rules read a hidden entry as deleted.
TEST_F(SettingsEndToEnd, OpenAtLoginWritesTheAutostartEntryAndHidesItAgain)
{
    const QString entry = home.filePath(QStringLiteral("config/autostart/com.quillbox.mac.desktop"));
    const auto entryLines = [&] {
        QFile file(entry);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                              : QStringList();
    };
    ASSERT_FALSE(QFile::exists(entry));
    ASSERT_TRUE(chooseFromTrayMenu(settingsRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsWindows().size() == 1; }, 10000))
        << firstOutputWith("").constData();
    const QPoint window = windowPosition(settingsWindows().value(0));
    ASSERT_NE(window, QPoint(-1, -1));
    ASSERT_TRUE(clickAt(window + generalTile));
    // Showing the pane counts as having explained the statistics.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedDefaults().value(QStringLiteral("usageExplained")).toBool(); }, 10000))
        << QJsonDocument(storedDefaults()).toJson().constData();

    ASSERT_TRUE(clickAt(window + loginSwitch));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entryLines().contains(QStringLiteral("Hidden=false")); }, 10000))
        << entryLines().join(QLatin1Char('|')).toStdString();
    const QStringList on = entryLines();
    EXPECT_EQ(on.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(
        on.contains(QStringLiteral("Exec=\"%1\"").arg(QFileInfo(testsupport::quillboxProgram()).canonicalFilePath())))
        << on.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(clickAt(window + loginSwitch));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryLines().contains(QStringLiteral("Hidden=true")); }, 10000))
        << entryLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsEndToEnd, RestartInTheGeneralPaneOpensTheSetupGuideAgain)
{
    const auto setupWindows = [&] { return visibleWindows(QStringLiteral("^Set Up Quillbox$")); };
    ASSERT_TRUE(chooseFromTrayMenu(settingsRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsWindows().size() == 1; }, 10000))
        << firstOutputWith("").constData();
    EXPECT_TRUE(setupWindows().isEmpty());
    const QPoint window = windowPosition(settingsWindows().value(0));
    ASSERT_NE(window, QPoint(-1, -1));
    ASSERT_TRUE(clickAt(window + generalTile));
    // The pane is laid out after the click that selects it: press again until the guide answers.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        ASSERT_TRUE(clickAt(window + restartButton));
        opened = QTest::qWaitFor([&] { return !setupWindows().isEmpty(); }, 1000);
    }
    ASSERT_TRUE(opened) << firstOutputWith("").constData();
    EXPECT_EQ(setupWindows().size(), 1);
    // A replay: the first launch's mark is gone until the guide closes again.
    EXPECT_FALSE(storedDefaults().contains(QStringLiteral("shownIntroduction")))
        << QJsonDocument(storedDefaults()).toJson().constData();
}

} // namespace
