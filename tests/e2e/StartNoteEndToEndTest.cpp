#include "e2e/RunningProgram.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr const char* noTrayTitle = "Quillbox runs without a tray icon";

// The program started past its first launch, on a desktop with a tray or (as a plain GNOME or i3
// session) without one.
class StartNote : public testsupport::RunningProgram {
protected:
    void beforeStart() override
    {
        if (!withTray())
            testsupport::sharedXServer->stopTray();
        storeDefaults(pastFirstLaunch());
        started.start();
    }
    virtual bool withTray() const = 0;

    QElapsedTimer started;
};

class StartWithoutATray : public StartNote {
    bool withTray() const override { return false; }
};

class StartWithATray : public StartNote {
    bool withTray() const override { return true; }
};

TEST_F(StartWithoutATray, ANoteOnTheScreenSaysThatItRunsAndHowToReachIt)
{
    const QByteArray line = noteShown(noTrayTitle);
    ASSERT_FALSE(line.isEmpty()) << output.constData();
    EXPECT_TRUE(line.contains("Ctrl + Alt + W opens the window list. Start Quillbox again for its settings."))
        << line.constData();
    // Without a tray our one window on the screen is the note.
    QList<QByteArray> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = ownWindows();
            return !shown.isEmpty();
        },
        10000));
    RecordProperty("note_on_screen_ms", int(started.elapsed()));
    ASSERT_EQ(shown.size(), 1);
    QImage note;
    EXPECT_TRUE(steady([&] { return note = screenOfWindow(shown.front().toUInt()); }));
    const QString read = textIn(note);
    // tesseract reads the small l of Ctrl as an i now and then.
    EXPECT_TRUE(read.contains(QRegularExpression(QStringLiteral("Ctr[li] \\+ Alt \\+ W")))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("without a tray icon"))) << read.toStdString();

    // What it says holds: a later start opens the settings.
    EXPECT_EQ(startAgain({}).first, 0);
    EXPECT_TRUE(windowNamed(QStringLiteral("^Quillbox Settings$")));
}

TEST_F(StartWithATray, NoNoteSaysThatItRunsWithoutOne)
{
    // A later start is answered once the launch is over: the settings open, and by then any note
    // of the start has been shown.
    EXPECT_EQ(startAgain({}).first, 0);
    ASSERT_TRUE(windowNamed(QStringLiteral("^Quillbox Settings$")));
    readOutput();
    EXPECT_FALSE(output.contains(noTrayTitle)) << output.constData();
}

} // namespace
