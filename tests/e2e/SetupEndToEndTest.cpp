#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "support/NearColor.h"
#include "x11support/TestClient.h"

#include <QDir>

using testsupport::nearColor;

namespace {

// The tray menu's "Setup Guide…" row, in the menu that opens under the icon at the top-right corner.
const QPoint setupGuideRow(1650, 218);
const QString setupTitle = QStringLiteral("^Set Up Quillbox$");

// The guide's dots sit in the column's footer: 24 + 32 points in from the window's left edge, in
// the band above the column's bottom padding.
const QRect dotsBand(56, 520, 120, 40);
const QColor accent(0xff, 0x8a, 0x4c);
// The column above its footer.
const QRect screenArea(24, 52, 364, 460);

class SetupEndToEnd : public testsupport::RunningProgram {
protected:
    QByteArray setupWindow() { return visibleWindows(setupTitle).value(0); }

    // The window as it is on the screen, once it has been drawn.
    QImage shot(const QByteArray& window)
    {
        QImage image;
        (void)QTest::qWaitFor(
            [&] {
                image = screenOfWindow(window.toUInt());
                // Drawn: the scene shows where the window was black.
                return image.width() == 960 && image.pixelColor(700, 300).lightness() > 60;
            },
            5000);
        // QUILLBOX_E2E_SHOTS keeps each screen for a look by eye.
        if (const QString folder = qEnvironmentVariable("QUILLBOX_E2E_SHOTS"); !folder.isEmpty())
            image.save(QDir(folder).filePath(QStringLiteral("setup-%1.png").arg(++shots)));
        return image;
    }

    // The window once its column shows something else than `before` and, when `settled`, no longer
    // changes (a screen that fades in later would be taken mid-way otherwise).
    QImage changedFrom(const QByteArray& window, const QImage& before, bool settled = true)
    {
        const bool changed = QTest::qWaitFor(
            [&] {
                const QImage now = screenOfWindow(window.toUInt());
                return now.width() == 960 && !pixelDifference(now.copy(screenArea), before.copy(screenArea)).empty();
            },
            10000);
        EXPECT_TRUE(changed);
        if (settled) {
            EXPECT_TRUE(steady([&] { return screenOfWindow(window.toUInt()).copy(screenArea); }));
        }
        return shot(window);
    }

    // How many capsules the footer shows: runs of bright pixels along the row through the accent one.
    static int dotsIn(const QImage& window)
    {
        for (int y = dotsBand.top(); y <= dotsBand.bottom(); ++y) {
            bool accentRow = false;
            for (int x = dotsBand.left(); x <= dotsBand.right() && !accentRow; ++x)
                accentRow = bool(nearColor(window.pixelColor(x, y), accent, 23));
            if (!accentRow)
                continue;
            int runs = 0;
            bool inRun = false;
            for (int x = dotsBand.left(); x <= dotsBand.right(); ++x) {
                const bool bright = window.pixelColor(x, y).lightness() > 60;
                runs += bright && !inRun;
                inRun = bright;
            }
            return runs;
        }
        return 0;
    }
    // Presses a key with the guide's window in front.
    bool pressInSetup(const char* key)
    {
        const QByteArray window = setupWindow();
        xdotoolSaid = "no window is named " + setupTitle.toUtf8();
        return !window.isEmpty()
               && xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window),
                           QStringLiteral("key"), QLatin1String(key)});
    }
    // The column's first lines of text are these, one line each.
    void expectTitleLines(const QImage& window, const QStringList& title)
    {
        const QStringList lines = textLinesIn(window.copy(screenArea));
        EXPECT_EQ(lines.mid(0, title.size()).join(QLatin1String(" | ")).toStdString(),
                  title.join(QLatin1String(" | ")).toStdString())
            << lines.join(QLatin1String(" | ")).toStdString();
    }
    QStringList pictures() const
    {
        return QDir(home.filePath(QStringLiteral("Pictures/Quillbox"))).entryList(QDir::Files);
    }

    int shots = 0;
};

TEST_F(SetupEndToEnd, TheFirstLaunchWalksToThePracticeCaptureAndIsNotShownAgain)
{
    ASSERT_TRUE(windowNamed(setupTitle)) << firstOutputWith("").constData();
    QByteArray window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = setupWindow()).isEmpty(); }, 10000));
    // Xvfb shows every window: three dots, no access screen.
    const QImage welcome = shot(window);
    EXPECT_EQ(dotsIn(welcome), 3);
    // The title keeps the two lines its text gives, in the desktop's own font.
    expectTitleLines(welcome, {QStringLiteral("Capture a window."), QStringLiteral("Keep your place.")});

    // "Get started" answers Return.
    ASSERT_TRUE(pressInSetup("Return")) << xdotoolSaid.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedDefaults().value(QStringLiteral("setupStarted")).toBool(); }, 10000))
        << QJsonDocument(storedDefaults()).toJson().constData();
    const QImage shortcutScreen = changedFrom(window, welcome);
    EXPECT_EQ(dotsIn(shortcutScreen), 3);

    // The practice capture: the user's own shortcut opens the list (which leaves the program's own
    // windows out), the search finds another program's window and Return takes it.
    testsupport::TestClient client;
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 practice = client.open(QStringLiteral("open pine 80 80 300 180 #2e5d4b title=Pine"));
    ASSERT_NE(practice, 0u);
    // Pressed "in any app": the other program's window is in front.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(practice)}));
    ASSERT_TRUE(openWindowListAndType(QStringLiteral("pine")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures().size() == 1; }, 15000)) << firstOutputWith("").constData();
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return picture.load(QDir(home.filePath(QStringLiteral("Pictures/Quillbox"))).filePath(pictures().value(0)));
        },
        5000));
    EXPECT_EQ(picture.size(), QSize(300, 180));
    EXPECT_EQ(picture.pixelColor(150, 90), QColor(0x2e, 0x5d, 0x4b));

    // The finale, and the foot tucked in 1.5 s after it while the window is in front: taken before
    // the window comes to the front, so that the story line cannot be in it yet.
    const QImage finale = changedFrom(window, shortcutScreen, false);
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window)}));
    EXPECT_EQ(dotsIn(finale), 3);
    expectTitleLines(finale, {QStringLiteral("Got it."), QStringLiteral("Paste it anywhere.")});
    // The story line fades in 1.5 s later, with the window in front.
    changedFrom(window, finale);

    ASSERT_TRUE(pressInSetup("Return")) << xdotoolSaid.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return setupWindow().isEmpty(); }, 10000));
    // Marked as shown and no longer as started: two writes of the defaults, read here as they land.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonObject stored = storedDefaults();
            return stored.value(QStringLiteral("shownIntroduction")).toBool()
                   && !stored.contains(QStringLiteral("setupStarted"));
        },
        5000))
        << QJsonDocument(storedDefaults()).toJson().constData();

    // The next launch goes straight to the tray.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    launch();
    ASSERT_TRUE(windowNamed(QStringLiteral("^Quillbox$")));
    // The menu opens once the launch is behind the program: a guide the launch showed would be there.
    ASSERT_TRUE(openTrayMenu());
    EXPECT_TRUE(windowsMatching(setupTitle, false).isEmpty());

    // "Setup Guide…" replays it: four dots, then the access screen in its granted state.
    ASSERT_TRUE(clickAt(setupGuideRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = setupWindow()).isEmpty(); }, 10000))
        << firstOutputWith("").constData();
    const QImage replayWelcome = shot(window);
    EXPECT_EQ(dotsIn(replayWelcome), 4);
    ASSERT_TRUE(pressInSetup("Return")) << xdotoolSaid.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedDefaults().value(QStringLiteral("setupStarted")).toBool(); }, 10000));
    const QImage access = changedFrom(window, replayWelcome);
    EXPECT_EQ(dotsIn(access), 4);
    // "Continue" moves the replay on to the shortcut screen, drawn as on the first launch.
    ASSERT_TRUE(pressInSetup("Return")) << xdotoolSaid.constData();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return pixelDifference(screenOfWindow(window.toUInt()).copy(screenArea), shortcutScreen.copy(screenArea))
                .empty();
        },
        5000));
    EXPECT_EQ(dotsIn(shot(window)), 4);
}

} // namespace
