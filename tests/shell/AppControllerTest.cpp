/*
 * Runs the whole controller on fake services and checks what a launch, a later start, sleep, the
 * tray menu and the program's windows do to one another. Stored settings and options are put in
 * place first, since the fixture makes its controller at the first call of controller() and hands
 * it the options then. After finishLaunching the tests act as the outside world would: they emit
 * session events, call the listener for later starts or trigger menu items. Results are read from
 * the fakes, from the presented windows and from the texts of the note on show. Tests that loop
 * over several launches build a separate set of fakes for each round.
 */
#include "shell/AppController.h"
#include "capture/CaptureSession.h"
#include "capture/ImageFile.h"
#include "fakes/FakeServices.h"
#include "look/TextBlock.h"
#include "services/CrashReports.h"
#include "shell/NoteWidgets.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shell;
using prefs::HotKeys;

namespace {

// The modifiers of the default window list and area shortcuts, in the form in which the fake hot
// keys store and compare them.
constexpr quint32 ctrlAltFlags = look::Shortcut::ctrlBit | look::Shortcut::altBit;

class AppControllerTest : public testing::Test {
protected:
    AppControllerTest() { fake.keyboardLayout.useUSLetters(); }
    // Runs queued events while the controller and the fakes still exist; the members are destroyed
    // only after this body.
    ~AppControllerTest() override { QTest::qWait(0); }

    // Makes the controller on first use and returns the same one afterwards. Whatever it should
    // find at its making, options above all, has to be set before the first call; later changes to
    // options have no effect on it.
    AppController& controller()
    {
        if (!made)
            made = std::make_unique<AppController>(fake.services(), options);
        return *made;
    }
    // Writes the menu as a list that can be compared at a glance: "-" for a separator, and "
    // [off]" after the text of a disabled item. Mnemonic marks and the shortcut after the tab stay
    // in the text.
    QStringList menuTexts()
    {
        QStringList texts;
        for (QAction* item : controller().menu().actions())
            texts.append(item->isSeparator()
                             ? QStringLiteral("-")
                             : item->text() + (item->isEnabled() ? QString() : QStringLiteral(" [off]")));
        return texts;
    }
    // The texts of the current note, or an empty list when none shows. A new note takes the place
    // of the old one here, so read it before causing the next.
    QStringList noteTexts()
    {
        QStringList texts;
        if (QWidget* content = controller().parts().notes.content())
            for (look::TextBlock* block : content->findChildren<look::TextBlock*>())
                texts.append(block->text());
        return texts;
    }

    fakes::FakeServices fake;
    AppController::Options options;
    // Declared last and therefore destroyed first, while the fakes and options it was made with
    // are still there.
    std::unique_ptr<AppController> made;
};

TEST_F(AppControllerTest, ADenialStoredInAnotherKindOfSessionIsNotShownOnX11)
{
    for (const bool everyWindow : {true, false}) {
        SCOPED_TRACE(everyWindow ? "X11" : "Wayland");
        // A world for each round: the first round removes the stored denial, and the second must
        // find it again.
        fakes::FakeServices world;
        world.keyboardLayout.useUSLetters();
        world.defaults.setValue(QStringLiteral("shownIntroduction"), true);
        world.defaults.setValue(QStringLiteral("screenRecordingDeniedAtPreflight"), true);
        world.screen.addDisplay({1, QRectF(0, 0, 800, 600), 1.0});
        // This switch alone tells the two rounds apart. When true, the session lists all windows
        // without asking, and a denial stored elsewhere means nothing.
        world.screenAccess.allWindows = everyWindow;
        AppController c(world.services());
        c.finishLaunching();
        c.captures().openPickerCommand(false);
        EXPECT_TRUE(c.parts().session.isOpen());
        EXPECT_EQ(c.parts().session.needsScreenAccess(), !everyWindow);
        // The value must be absent on X11, not merely false: with everyWindow true, has_value()
        // has to be false. In the other round the denial is kept and the list asks for access.
        EXPECT_EQ(world.defaults.boolValue(QStringLiteral("screenRecordingDeniedAtPreflight")).has_value(),
                  !everyWindow);
        c.parts().session.close();
    }
}

TEST_F(AppControllerTest, AFreshLaunchShowsTheTrayMenuAndTheWalkthrough)
{
    controller().finishLaunching();
    EXPECT_TRUE(fake.statusItem.shown);
    EXPECT_EQ(fake.statusItem.menu, &controller().menu());
    EXPECT_FALSE(fake.statusItem.icon.isNull());
    // Counted rather than tested for truth, so that listening twice to session events would show
    // as 2.
    EXPECT_EQ(fake.sessionEvents.starts, 1);
    EXPECT_TRUE(fake.instances.listener);
    ASSERT_NE(controller().parts().windows.window(WindowPresenter::setup), nullptr);
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::setup)->windowTitle(),
              QStringLiteral("Set Up Quillbox"));
    EXPECT_NE(controller().parts().setup, nullptr);
    EXPECT_TRUE(controller().launched());

    // The shortcuts are shown beside their items; nothing to repeat or mark up yet.
    // Each item has a mnemonic of its own.
    EXPECT_EQ(menuTexts(),
              (QStringList{QStringLiteral("&Capture Window…\tCtrl+Alt+W"), QStringLiteral("Capture &Area…\tCtrl+Alt+A"),
                           QStringLiteral("&Repeat Last Capture\tCtrl+Alt+R [off]"),
                           QStringLiteral("Capture &Front Window\tCtrl+Super+S"),
                           QStringLiteral("Mark Up &Last Capture… [off]"), QStringLiteral("Mark Up &Image…"),
                           QStringLiteral("-"), QStringLiteral("&Settings…"), QStringLiteral("Scr&een Access…"),
                           QStringLiteral("-"), QStringLiteral("Check for &Updates…"), QStringLiteral("Setup &Guide…"),
                           QStringLiteral("&Write to Ozry…"), QStringLiteral("A&bout Quillbox"), QStringLiteral("-"),
                           QStringLiteral("&Quit Quillbox")}));
    // Takes the letter after each "&" in lower case; two items with the same letter would leave
    // the set smaller than the 13 items. That is why "Scr&een Access…" uses e and "A&bout
    // Quillbox" uses b: S belongs to the settings, A to the area.
    QSet<QChar> mnemonics;
    for (QAction* item : controller().menu().actions())
        if (!item->isSeparator())
            mnemonics.insert(item->text().at(item->text().indexOf(QLatin1Char('&')) + 1).toLower());
    EXPECT_EQ(mnemonics.size(), 13);
    // The menu shows the shortcuts; the global hot keys alone act on them.
    for (QAction* item : controller().menu().actions())
        EXPECT_TRUE(item->shortcut().isEmpty()) << qPrintable(item->text());
}

TEST_F(AppControllerTest, ClosingTheWalkthroughMarksTheIntroductionShown)
{
    // Stands for a walkthrough begun earlier. Closing the window has to remove this value as well
    // as store that the introduction was shown.
    fake.defaults.setValue(QStringLiteral("setupStarted"), true);
    controller().finishLaunching();
    controller().parts().windows.close(WindowPresenter::setup);
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::setup), nullptr);
    // The setup object goes together with its window, at once and without a turn of the event
    // loop.
    EXPECT_EQ(controller().parts().setup, nullptr);
    EXPECT_EQ(fake.defaults.boolValue(QStringLiteral("shownIntroduction")), true);
    EXPECT_FALSE(fake.defaults.contains(QStringLiteral("setupStarted")));

    // The guide replays even when its window is open: closed and made again.
    controller().windowCommands().restartSetup();
    QWidget* first = controller().parts().windows.window(WindowPresenter::setup);
    ASSERT_NE(first, nullptr);
    controller().windowCommands().restartSetup();
    // Closing the first walkthrough stores shownIntroduction, as seen above. The value is absent
    // here only if the restart clears it after that close, so the order of the two steps matters.
    EXPECT_FALSE(fake.defaults.contains(QStringLiteral("shownIntroduction")));
    EXPECT_NE(controller().parts().windows.window(WindowPresenter::setup), nullptr);
}

// A later start's name of something that is no picture file gets the note of a broken picture,
// naming it; a pipe, a folder or a device is looked at, never opened.
TEST_F(AppControllerTest, EveryHandedOverNameThatCannotOpenGetsItsNote)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner block closes the file at its end, so its bytes are on disk before the
        // controller looks at it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A correct PNG signature with no picture behind it: the start of the file looks right,
        // and only decoding can find out that it is broken.
        file.write("\x89PNG\r\n\x1a\n not really");
    }
    // Bytes wait in the pipe: a reader would take them.
    const int pipe = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Opened for both reading and writing, so that the open does not wait for a partner at the
    // other end. Being non-blocking, a later read of an empty pipe returns -1 instead of hanging
    // the test.
    ASSERT_GE(pipe, 0);
    const QByteArray waiting("\x89PNG\r\n\x1a\n", 8);
    ASSERT_EQ(::write(pipe, waiting.constData(), size_t(waiting.size())), waiting.size());
    controller().finishLaunching();
    const QString unreadable = capture::ImageFile::Failure::unreadable().description();
    struct Case {
        QString path;
        QString title;
        QString detail;
    };
    // The first four share one detail although they differ in kind; a missing file alone says so
    // and gives its path. /dev/zero is there because reading it would never come to an end.
    for (const Case& c : {Case{broken, QStringLiteral("Couldn’t open broken.png"), unreadable},
                          Case{fifo, QStringLiteral("Couldn’t open pipe.png"), unreadable},
                          Case{folder, QStringLiteral("Couldn’t open folder.png"), unreadable},
                          Case{QStringLiteral("/dev/zero"), QStringLiteral("Couldn’t open zero"), unreadable},
                          Case{dir.filePath(QStringLiteral("missing.png")), QStringLiteral("Couldn’t open missing.png"),
                               QStringLiteral("no such file: ") + dir.filePath(QStringLiteral("missing.png"))}}) {
        // Takes away the note of the case before, so that a text found below belongs to this one.
        // The detail is the same for several cases and would otherwise prove nothing.
        controller().parts().notes.hide();
        // Plays a later start that hands over one file. The first member is false here and true
        // for a plain start without files.
        fake.instances.listener({false, {c.path}});
        // The file is examined away from this call, so the note is waited for. On failure the
        // output names the path and what the note said instead.
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteTexts().contains(c.title); }))
            << qPrintable(c.path) << ": " << qPrintable(noteTexts().join(QLatin1Char('|')));
        EXPECT_TRUE(noteTexts().contains(c.detail)) << qPrintable(noteTexts().join(QLatin1Char('|')));
        EXPECT_EQ(controller().markups().window(), nullptr);
    }
    char left[16];
    // All 8 bytes must still be there. Had the controller read the pipe, fewer would come back, or
    // -1 from an empty one.
    EXPECT_EQ(::read(pipe, left, sizeof left), waiting.size()) << "the pipe was read";
    ::close(pipe);
}

TEST_F(AppControllerTest, FilesHandedOverBeforeTheLaunchFinishedOpenAfterItOnlyTheFirst)
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"one.png", "two.png", "three.png", "four.png"}) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        files.append(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(picture.save(files.last()));
    }
    const auto settle = [] { testsupport::settle(6); };
    // Two separate calls, to show that the names are gathered in order over several of them: one,
    // two, three.
    controller().openURLs({files[0], files[1]});
    controller().openURLs({files[2]});
    settle();
    // Nothing may open yet, even after events have run: the files wait for finishLaunching.
    EXPECT_EQ(controller().markups().window(), nullptr);
    controller().finishLaunching();
    settle();
    ASSERT_NE(controller().markups().window(), nullptr);
    // A picture opened from a file is no capture of ours, so there is nothing for the repeat and
    // mark-up commands to return to.
    EXPECT_FALSE(controller().deliveries().lastCapture().has_value());
    // Three files were waiting and the first is open, which leaves the "other 2" of the text. They
    // are named in a note and not opened in turn.
    EXPECT_TRUE(noteTexts().contains(QStringLiteral("one.png is open. Open the other 2 after it.")))
        << qPrintable(noteTexts().join(QLatin1Char('|')));
    // A launch that opens a picture skips the walkthrough.
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::setup), nullptr);
    // The waiting list is emptied, the two files that were not opened included; they do not come
    // up later by themselves.
    EXPECT_TRUE(controller().waitingFiles().isEmpty());

    // From now on a later start's files reach the editor at once (here: it is busy), and a plain
    // later start shows the settings.
    fake.instances.listener({false, {files[3]}});
    // Checked without settling: a busy editor is known at once, before the file is looked at.
    EXPECT_TRUE(noteTexts().contains(QStringLiteral("Copy or cancel it, then open four.png again.")))
        << qPrintable(noteTexts().join(QLatin1Char('|')));
    fake.instances.listener({true, {}});
    EXPECT_NE(controller().parts().windows.window(WindowPresenter::settings), nullptr);
}

TEST_F(AppControllerTest, ARefusedShortcutLeavesALastingNoteAndKeepsTheUsageNoteQueued)
{
    fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
    // Another program holds the window list's combination. It must be entered before the launch,
    // which is when the grabs are attempted.
    fake.hotKeys.heldElsewhere.insert({HotKeys::defaultShortcut(HotKeys::Action::chooser).code, ctrlAltFlags});
    controller().finishLaunching();
    EXPECT_TRUE(noteTexts().contains(QStringLiteral("A shortcut is unavailable")))
        << qPrintable(noteTexts().join(QLatin1Char('|')));
    EXPECT_TRUE(noteTexts().contains(QStringLiteral("Choose another combination in Settings.")));
    // The note stays until it is closed, since the user has something to do about it. The usage
    // note is meanwhile kept in usageWaiting and not lost.
    EXPECT_FALSE(controller().parts().notes.isTransient());
    EXPECT_FALSE(controller().parts().notes.showingUsageNote());
    EXPECT_FALSE(controller().parts().notes.usageWaiting.isNull());
    // The others stay registered.
    EXPECT_TRUE(fake.hotKeys.isGrabbed(HotKeys::defaultShortcut(HotKeys::Action::captureArea).code, ctrlAltFlags));
    // Closed, it lets the waiting usage note come.
    auto* note = qobject_cast<NoteWidget*>(controller().parts().notes.content());
    ASSERT_NE(note, nullptr);
    // The close button is clicked as a user would do it, because closing the note is what brings
    // on the waiting one.
    note->closeButton()->click();
    EXPECT_TRUE(controller().parts().notes.showingUsageNote());
}

TEST_F(AppControllerTest, AStartWithoutATraySaysOnceThatItRunsAndHowToReachIt)
{
    // Each case gives the tray's presence, a stored shortcut for the window list, if there is one,
    // and the texts expected right after the launch.
    struct Case {
        const char* name;
        bool tray;
        QString storedChooser;
        QStringList texts;
    };
    const QString sayStart = QStringLiteral("Quillbox runs without a tray icon");
    const Case cases[] = {
        {"a tray", true, {}, {}},
        {"no tray",
         false,
         {},
         {sayStart, QStringLiteral("Ctrl + Alt + W opens the window list. Start Quillbox again for its settings.")}},
        {"no tray, a shortcut of the user's",
         false,
         QString::fromUtf8(look::Shortcut{0, look::Shortcut::shiftBit | look::Shortcut::superBit}.jsonData()),
         {sayStart, QStringLiteral("Shift + Super + A opens the window list. Start Quillbox again for its settings.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeServices world;
        world.keyboardLayout.useUSLetters();
        world.defaults.setValue(QStringLiteral("shownIntroduction"), true);
        // An empty string stands for nothing stored, which leaves the default Ctrl + Alt + W in
        // force. The third case stores code 0 with Shift and Super, which the note spells as
        // "Shift + Super + A" under the US letters set above.
        if (!c.storedChooser.isEmpty())
            world.defaults.setValue(QStringLiteral("shortcut.1"), c.storedChooser);
        world.statusItem.available = c.tray;
        AppController launched(world.services());
        launched.finishLaunching();
        NotePanel& notes = launched.parts().notes;
        QStringList texts;
        // Gathers texts from a NoteWidget alone. With a tray the usage note is already up and adds
        // none, hence the empty list expected there.
        if (auto* note = qobject_cast<NoteWidget*>(notes.content()))
            for (look::TextBlock* block : note->findChildren<look::TextBlock*>())
                texts.append(block->text());
        EXPECT_EQ(texts, c.texts);
        if (c.tray) {
            EXPECT_TRUE(notes.showingUsageNote()) << "nothing stands before the usage note";
            continue;
        }
        // It goes by itself, and the usage note waiting behind it comes.
        EXPECT_TRUE(notes.isTransient());
        EXPECT_FALSE(notes.showingUsageNote());
        // The fake clock moves on by exactly the time a passing note stays, so no real waiting is
        // needed.
        world.clock.advance(NotePanel::hideDelay);
        EXPECT_TRUE(notes.showingUsageNote());
    }
}

TEST_F(AppControllerTest, TheUsageNoteWaitsWhileTheProgramSleepsOrTheWindowListIsOpen)
{
    fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
    fake.defaults.setValue(QStringLiteral("usageExplained"), true);
    fake.defaults.setValue(QStringLiteral("usageFirstLaunch"), 0.0);
    controller().finishLaunching();
    // The starting point: with these values stored the usage note may show. Each false below is
    // then due to the event just sent, and each return to true shows that the event leaves nothing
    // behind.
    EXPECT_TRUE(controller().canShowUsageNote());

    Q_EMIT fake.sessionEvents.willSleep();
    EXPECT_TRUE(controller().suspended());
    EXPECT_FALSE(controller().canShowUsageNote());
    Q_EMIT fake.sessionEvents.didWake();
    EXPECT_FALSE(controller().suspended());
    EXPECT_TRUE(controller().canShowUsageNote());
    Q_EMIT fake.sessionEvents.sessionActiveChanged(false);
    EXPECT_FALSE(controller().canShowUsageNote());
    Q_EMIT fake.sessionEvents.sessionActiveChanged(true);
    EXPECT_TRUE(controller().canShowUsageNote());
    testsupport::settle();
    // The launch may have begun a check-in of its own. It must be over first, or sending() would
    // be true below without the clock change having done anything.
    ASSERT_FALSE(controller().parts().usage.sending());
    Q_EMIT fake.sessionEvents.clockChanged();
    EXPECT_TRUE(controller().parts().usage.sending()) << "a clock change checks in";

    controller().parts().session.open([] {});
    ASSERT_TRUE(controller().parts().session.isOpen());
    EXPECT_FALSE(controller().canShowUsageNote());
    // Sleep closes the window list.
    Q_EMIT fake.sessionEvents.willSleep();
    // The list is closed before the emit returns; nothing has to settle in between.
    EXPECT_FALSE(controller().parts().session.isOpen());
}

TEST_F(AppControllerTest, APendingUpdateMarksTheTrayAndTheMenuAndACheckThatFailsKeepsIt)
{
    fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
    // Stands for an update found in an earlier run. The mark has to come from the stored value at
    // launch, before any new check.
    fake.defaults.setValue(QStringLiteral("updateMark.pendingBuild"), QStringLiteral("9999"));
    controller().finishLaunching();
    EXPECT_EQ(fake.statusItem.toolTip, QStringLiteral("Quillbox · Update available"));
    EXPECT_TRUE(menuTexts().contains(QStringLiteral("&Update Available…")));
    // The item changes its text and is not joined by a second one, so the old wording must be
    // gone.
    EXPECT_FALSE(menuTexts().contains(QStringLiteral("Check for &Updates…")));

    // No service in tests: the user's check fails and says so, and the mark stays.
    for (QAction* item : controller().menu().actions())
        if (item->text() == QStringLiteral("&Update Available…"))
            item->trigger();
    // Gives the failing check time to answer; before that the mark would be unchanged in any case.
    testsupport::settle();
    QWidget* window = controller().parts().windows.window(QStringLiteral("update"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // A failed check says nothing about whether the update still exists, so neither the stored
    // build nor the tray's tip may be cleared by it.
    EXPECT_EQ(fake.defaults.stringValue(QStringLiteral("updateMark.pendingBuild")), QStringLiteral("9999"));
    EXPECT_EQ(fake.statusItem.toolTip, QStringLiteral("Quillbox · Update available"));
    EXPECT_TRUE(fake.webPages.opened.empty());
}

TEST_F(AppControllerTest, AnyWindowOfOursEndsAnOpenWindowListAndComesOnce)
{
    fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
    controller().finishLaunching();
    controller().parts().session.open([] {});
    controller().windowCommands().showSettingsWindow();
    EXPECT_FALSE(controller().parts().session.isOpen());
    QWidget* settings = controller().parts().windows.window(WindowPresenter::settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Quillbox Settings"));

    settings->setWindowState(Qt::WindowMinimized);
    controller().windowCommands().showSettingsWindow();
    // The minimised window is brought back, not replaced: same pointer, no longer minimised.
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::settings), settings);
    EXPECT_FALSE(settings->isMinimized());
    // Counts by title among all top-level widgets of the application. The presenter knows one
    // window per name and would not reveal a second, stray one.
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->windowTitle() == QStringLiteral("Quillbox Settings");
    EXPECT_EQ(windows, 1);

    // A plain later start raises nothing new while a window of ours shows.
    fake.instances.listener({true, {}});
    // Without any window of ours the same start opens the settings; here the one that shows is
    // kept.
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::settings), settings);

    controller().windowCommands().showAboutWindow();
    QWidget* about = controller().parts().windows.window(WindowPresenter::about);
    ASSERT_NE(about, nullptr);
    bool saysWhat = false;
    for (QLabel* label : about->findChildren<QLabel*>())
        saysWhat |= label->text() == QStringLiteral("Window capture for Linux");
    EXPECT_TRUE(saysWhat);
}

} // namespace

namespace {

TEST_F(AppControllerTest, ALaunchOffersAPendingCrashReportAndDiscardRemovesIt)
{
    QTemporaryDir folder;
    const services::CrashDetails report{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                        QStringLiteral("1"),
                                        QStringLiteral("1"),
                                        QStringLiteral("os"),
                                        QStringLiteral("SIGSEGV"),
                                        QStringLiteral("ab"),
                                        {}};
    // The report lies in the folder under its own ID with ".json" after it, which is how the
    // launch finds it.
    QFile file(folder.filePath(report.id + QStringLiteral(".json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report.toJson());
    // Closed before the launch, so that the whole report has been written out when it is read. The
    // QFile keeps its name and is used again below to look for the file on disk.
    file.close();
    services::CrashReports crashes(nullptr, folder.path(), fake.fileSystem);
    // Set before controller() is first called, since the controller receives its options when it
    // is made.
    options.crashes = &crashes;
    controller().finishLaunching();
    QWidget* window = controller().parts().windows.window(WindowPresenter::crash);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillbox Crash Report"));
    auto* discard = window->findChild<QAbstractButton*>(QStringLiteral("discard"));
    ASSERT_NE(discard, nullptr);
    QTest::mouseClick(discard, Qt::LeftButton);
    // The file and the window are both gone as soon as the click returns. A report left on disk
    // would be offered again at the next launch.
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::crash), nullptr);
}

TEST_F(AppControllerTest, ALaunchWithoutAPendingCrashReportOpensNoCrashWindow)
{
    // The same setting with an empty folder: the crash window above is thus due to the report and
    // not to the mere presence of the service.
    QTemporaryDir folder;
    services::CrashReports crashes(nullptr, folder.path(), fake.fileSystem);
    options.crashes = &crashes;
    controller().finishLaunching();
    EXPECT_EQ(controller().parts().windows.window(WindowPresenter::crash), nullptr);
}

} // namespace
