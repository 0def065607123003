#include "e2e/ForeignClients.h"
#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

// A picture that compresses badly, so that its file is larger than a small file system.
QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
    return image;
}

// The program saving into a folder of the user's choice while that folder goes wrong under it.
class FaultsEndToEnd : public testsupport::RunningProgram {
protected:
    void SetUp() override
    {
        folder = home.filePath(QStringLiteral("Shots"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Past the first launch: the setup guide would open over the programs these tests capture.
        QJsonObject values = pastFirstLaunch();
        values.insert(QStringLiteral("outputFolder"), folder);
        values.insert(QStringLiteral("pasteIntoOrigin"), pasteBack);
        storeDefaults(values);
        ASSERT_FALSE(HasFatalFailure());
        RunningProgram::SetUp();
    }
    void TearDown() override
    {
        RunningProgram::TearDown();
        unmount();
    }

    bool mountTmpfs(const QString& options)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              options, QStringLiteral("tmpfs"), folder});
        mounted = mount.waitForFinished(10000) && mount.exitCode() == 0;
        return mounted;
    }
    void unmount()
    {
        if (!mounted)
            return;
        QProcess umount;
        umount.start(QStringLiteral("umount"), {folder});
        umount.waitForFinished(10000);
        mounted = umount.exitCode() != 0;
    }

    // A client window in front showing noise; its window id.
    quint32 noisyWindowInFront(QSize size)
    {
        const QString picture = home.filePath(QStringLiteral("noise.png"));
        if (!noise(size, 7).save(picture)
            || !client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()))
            return 0;
        const quint32 window = client.open(
            QStringLiteral("open noisy 100 100 %1 %2 #000000 title=Noisy").arg(size.width()).arg(size.height()));
        if (window == 0 || client.command(QStringLiteral("picture noisy ") + picture) != QStringLiteral("ok")
            || !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}))
            return 0;
        return window;
    }

    QString folder;
    bool pasteBack = false;
    bool mounted = false;
    testsupport::TestClient client;
};

TEST_F(FaultsEndToEnd, AFolderThatCannotTakeTheFileLeavesThePictureOnTheClipboardAndNothingInTheFolder)
{
    const quint32 window = noisyWindowInFront({320, 200});
    ASSERT_NE(window, 0u);
    const QImage shown = screenOfWindow(window);
    ASSERT_EQ(shown.size(), QSize(320, 200));

    const struct {
        const char* name;
        std::function<bool()> spoil;
        QByteArray reason;
    } cases[] = {
        {"deleted while running", [&] { return QDir(folder).removeRecursively(); }, "No such file or directory"},
        {"read-only", [&] { return mountTmpfs(QStringLiteral("ro,size=1m")); }, "Read-only file system"},
        {"full", [&] { return mountTmpfs(QStringLiteral("size=64k")); }, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.spoil());
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
        const QByteArray note = noteShown("Copied, but not saved");
        EXPECT_TRUE(note.contains(c.reason) && note.contains(QFile::encodeName(folder))) << output.constData();
        EXPECT_FALSE(note.contains(".Quillbox-")) << "the folder, not our temporary file";
        EXPECT_EQ(pixelDifference(QImage::fromData(clipboardPng()), shown), "");
        EXPECT_EQ(entriesOf(folder), QStringList());
        unmount();
        ASSERT_FALSE(mounted);
        ASSERT_TRUE(QDir().mkpath(folder));
        output.clear();
    }

    // The folder is sound again, and so is the next capture.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
    const auto files = [&] { return QDir(folder).entryList(QDir::Files); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return files().size() == 1 && entriesOf(folder) == files(); }, 15000))
        << output.constData();
    EXPECT_EQ(pixelDifference(QImage(QDir(folder).filePath(files().value(0))), shown), "");
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(FaultsEndToEnd, ATerminationSignalDuringADeliveryLeavesNoTemporaryFileAndReleasesTheLock)
{
    const quint32 window = noisyWindowInFront({1280, 800});
    ASSERT_NE(window, 0u);
    const QString handed = home.filePath(QStringLiteral("noise.png"));
    // Early and late in the delivery: each leaves a whole file or none.
    for (const int delayMs : {0, 40, 120}) {
        SCOPED_TRACE(delayMs);
        const qsizetype before = entriesOf(folder).size();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
        if (delayMs > 0)
            QTest::qWait(delayMs);
        ::kill(pid_t(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        const QStringList entries = entriesOf(folder);
        EXPECT_LE(entries.size(), before + 1);
        for (const QString& name : entries) {
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
            EXPECT_EQ(QImage(QDir(folder).filePath(name)).size(), QSize(1280, 800)) << name.toStdString();
        }

        // The next start is the running copy: a later one hands it a picture and ends.
        launch();
        ASSERT_FALSE(HasFatalFailure());
        const auto [code, said] = startAgain({handed});
        EXPECT_EQ(code, 0) << said.constData();
        EXPECT_FALSE(firstOutputWith("Picture file handed over").isEmpty());
        EXPECT_TRUE(output.contains("Picture file handed over")) << output.constData();
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    }
}

// SIGKILL at any point of a save: a file under a final name is always a whole picture, and what the
// killed saves left behind is gone after the next start once it is a minute old.
TEST_F(FaultsEndToEnd, AKillAtAnyPointOfASaveLeavesWholeFilesAndTheNextStartNoTemporaryFile)
{
    const quint32 window = noisyWindowInFront({1280, 800});
    ASSERT_NE(window, 0u);
    QRandomGenerator random(20261216);
    const auto temporaries = [&] {
        return QDir(folder).entryList({QStringLiteral(".Quillbox-*.tmp")}, QDir::Files | QDir::Hidden);
    };
    const auto pictures = [&] { return QDir(folder).entryList(QDir::Files).size(); };
    // The first save runs to its end, to learn how long a save takes on this machine now; the kills
    // after it land anywhere from before the picture is taken to after its save.
    qint64 saveTook = 0;
    for (int save = 0; save < 20; ++save) {
        SCOPED_TRACE(save);
        const qsizetype before = pictures();
        QElapsedTimer sinceKey;
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window),
                             QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
        sinceKey.start();
        if (save == 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return pictures() > before; }, 10000));
            saveTook = sinceKey.elapsed();
        } else {
            QTest::qWait(int(random.bounded(quint32(saveTook * 3 / 2 + 1))));
        }
        ::kill(pid_t(first.processId()), SIGKILL);
        ASSERT_TRUE(first.waitForFinished(10000));
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_TRUE(bytes.endsWith(QByteArray("IEND\xae"
                                                  "B`\x82",
                                                  8)))
                << name.toStdString();
            EXPECT_EQ(QImage::fromData(bytes).size(), QSize(1280, 800)) << name.toStdString();
        }
        launch();
        ASSERT_FALSE(HasFatalFailure());
    }
    RunningProgram::TearDown();

    // One more as a killed save leaves it, whatever the kills above left; then a minute passes.
    const QString planted = folder + QStringLiteral("/.Quillbox-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    QFile plant(planted);
    ASSERT_TRUE(plant.open(QIODevice::WriteOnly) && plant.write("picture bytes") > 0);
    plant.close();
    const timespec then[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    const QStringList left = temporaries();
    for (const QString& name : left)
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir(folder).filePath(name)).constData(), then, 0), 0);
    launch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return temporaries().isEmpty(); }, 10000))
        << "left by the kills: " << left.size() - 1
        << ", still there: " << temporaries().join(QLatin1Char(' ')).toStdString();
}

// With paste-back on, the paste waits while a modifier is held; the clipboard taken meanwhile by
// another program is never pasted, and without that exactly one Ctrl+V reaches the application.
class PasteBackFaults : public FaultsEndToEnd {
protected:
    void SetUp() override
    {
        pasteBack = true;
        FaultsEndToEnd::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        xev.emplace(environment, QStringLiteral("400x300+500+300"));
        ASSERT_TRUE(xev->started());
        ASSERT_TRUE(windowNamed(QStringLiteral("^Event Tester$")));
        ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Event Tester$")));
    }
    void TearDown() override
    {
        xev.reset();
        if (taker.state() != QProcess::NotRunning) {
            taker.kill();
            taker.waitForFinished();
        }
        FaultsEndToEnd::TearDown();
    }

    // An area over the application in front, let go with Shift held.
    bool captureAreaHoldingShift()
    {
        for (int press = 0; press < 4; ++press) {
            if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}))
                return false;
            if (QTest::qWaitFor([&] { return !visibleWindows(QStringLiteral("^Capture Area$")).isEmpty(); }, 3000))
                return xdotool({QStringLiteral("mousemove"), QStringLiteral("520"), QStringLiteral("320"),
                                QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                QStringLiteral("600"), QStringLiteral("380"), QStringLiteral("mousemove"),
                                QStringLiteral("700"), QStringLiteral("450"), QStringLiteral("sleep"),
                                QStringLiteral("0.2"), QStringLiteral("keydown"), QStringLiteral("shift"),
                                QStringLiteral("mouseup"), QStringLiteral("1")});
        }
        return false;
    }

    std::optional<testsupport::Xev> xev;
    QProcess taker;
};

TEST_F(PasteBackFaults, TheClipboardTakenBeforeThePasteIsNotPastedAndOtherwiseOnePasteArrives)
{
    ASSERT_TRUE(captureAreaHoldingShift());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboardPng().isEmpty(); }, 10000)) << output.constData();
    taker.setProcessEnvironment(environment);
    taker.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-i")});
    ASSERT_TRUE(taker.waitForStarted());
    taker.write("someone else's text");
    taker.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return outputOf(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")})
                   == "someone else's text";
        },
        5000));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    // None comes while the capture's paste could.
    EXPECT_FALSE(QTest::qWaitFor([&] { return xev->pastes() > 0; }, pasteDeadlineMs)) << xev->events().constData();
    EXPECT_EQ(entriesOf(folder).size(), 1);

    ASSERT_TRUE(captureAreaHoldingShift());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboardPng().isEmpty(); }, 10000)) << output.constData();
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xev->pastes() >= 1; }, 5000)) << xev->events().constData();
    EXPECT_FALSE(QTest::qWaitFor([&] { return xev->pastes() > 1; }, pasteDeadlineMs)) << xev->events().constData();
}

} // namespace

namespace {

// Windows that close under the program: a repeat of one that has gone says so and saves nothing; one
// that closes while the list shows it is saved as it was shown or not at all.
TEST_F(FaultsEndToEnd, AWindowThatClosesIsNotRepeatedAndNeverSavedOtherThanAsItWasShown)
{
    const auto openLogo = [&](std::optional<testsupport::ForeignClient>& logo) {
        logo.emplace(environment, QStringLiteral("xlogo"),
                     QStringList{QStringLiteral("-geometry"), QStringLiteral("300x240+600+300")});
        if (!logo->started() || !windowNamed(QStringLiteral("^xlogo$")))
            return QByteArray();
        const QByteArray window = visibleWindows(QStringLiteral("^xlogo$")).value(0);
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(window)})
                   ? window
                   : QByteArray();
    };
    const auto closeLogo = [&](std::optional<testsupport::ForeignClient>& logo) {
        logo.reset();
        return QTest::qWaitFor([&] { return visibleWindows(QStringLiteral("^xlogo$")).isEmpty(); }, 5000);
    };
    const auto saved = [&] { return QDir(folder).entryList(QDir::Files); };

    const auto pickLogo = [&](const QByteArray& from) {
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+w")})
               && QTest::qWaitFor([&] { return activeWindow() != from; }, 10000)
               && xdotool(
                   {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("xlogo")});
    };
    const QByteArray refused = "Can\xe2\x80\x99t repeat the last capture";

    // Picked and saved, then closed: its repeat is refused with the reason.
    std::optional<testsupport::ForeignClient> logo;
    QByteArray window = openLogo(logo);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(pickLogo(window));
    ASSERT_TRUE(
        xdotool({QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_FALSE(noteShown("Copied. Ready to paste").isEmpty()) << output.constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == 1; }, 10000));
    ASSERT_TRUE(closeLogo(logo));
    output.clear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")})
                   && !noteShown(refused, 2000).isEmpty();
        },
        15000))
        << output.constData();
    EXPECT_EQ(entriesOf(folder), saved());
    EXPECT_EQ(saved().size(), 1);

    // Closed while the list shows it: Return gives the picture the list showed when its preview was
    // taken before the window went, and nothing (the list stays until Escape) when it was not.
    window = openLogo(logo);
    ASSERT_FALSE(window.isEmpty());
    const QImage shown = screenOfWindow(window.toUInt());
    ASSERT_TRUE(pickLogo(window));
    const QByteArray list = activeWindow();
    ASSERT_TRUE(xdotool({QStringLiteral("sleep"), QStringLiteral("0.5")}));
    ASSERT_TRUE(closeLogo(logo));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    if (noteShown("Copied. Ready to paste", 5000).isEmpty()) {
        EXPECT_EQ(saved().size(), 1);
        EXPECT_EQ(activeWindow(), list);
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() != list; }, 5000));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == 2; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::ranges::any_of(saved(), [&](const QString& name) {
                    return pixelDifference(QImage(QDir(folder).filePath(name)), shown).empty();
                });
            },
            5000));
    }
    EXPECT_EQ(entriesOf(folder), saved());
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
