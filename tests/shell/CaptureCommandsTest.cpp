#include "area/AreaSelector.h"
#include "capture/SavedCaptureFile.h"
#include "picker/PickerViews.h"
#include "picker/WindowPicker.h"
#include "shell/CommandsFixture.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;
using look::Shortcut;
using prefs::HotKeys;

namespace {

class CaptureCommandsTest : public CommandsTest {};

TEST_F(CaptureCommandsTest, EachCommandWaitsForTheCaptureThatRuns)
{
    enum class Start { picker, front, area, markup };
    enum class Command { picker, repeat, front, area, markUpImage };
    struct Case {
        Start running;
        Command command;
        std::string after;
    };
    // Nothing starts while another capture runs; the window list's command brings an open markup
    // window forward instead.
    const std::vector<Case> cases = {
        {Start::picker, Command::front, "P"},       {Start::picker, Command::area, "P"},
        {Start::picker, Command::repeat, "P"},      {Start::picker, Command::picker, "P"},
        {Start::front, Command::picker, "F"},       {Start::front, Command::area, "F"},
        {Start::front, Command::front, "F"},        {Start::front, Command::markUpImage, "F"},
        {Start::area, Command::picker, "A"},        {Start::area, Command::front, "A"},
        {Start::area, Command::repeat, "A"},        {Start::markup, Command::picker, "M"},
        {Start::markup, Command::front, "M"},       {Start::markup, Command::area, "M"},
        {Start::markup, Command::markUpImage, "M"},
    };
    for (const Case& test : cases) {
        made.reset();
        settle();
        made = std::make_unique<AppController>(fake.services());
        made->finishLaunching();
        settle();
        fake.screen.holdNextScreenshot();
        switch (test.running) {
        case Start::picker: c().captures().openPickerCommand(true); break;
        case Start::front: c().captures().captureFrontCommand(); break;
        case Start::area: c().captures().captureAreaCommand(); break;
        case Start::markup: c().markups().openMarkup(someFrame(), std::nullopt, {}, std::nullopt); break;
        }
        const std::string before = busy();
        ASSERT_EQ(before.size(), 1u) << int(test.running);
        switch (test.command) {
        case Command::picker: c().captures().openPickerCommand(true); break;
        case Command::repeat: c().captures().repeatCaptureCommand(); break;
        case Command::front: c().captures().captureFrontCommand(); break;
        case Command::area: c().captures().captureAreaCommand(); break;
        case Command::markUpImage: c().markups().markUpImageCommand(); break;
        }
        EXPECT_EQ(busy(), test.after) << "running " << int(test.running) << ", command " << int(test.command);
        EXPECT_TRUE(noteTexts().isEmpty()) << qPrintable(noteTexts().join(QLatin1Char('|')));
        fake.screen.releaseHeld();
        settle();
    }
}

TEST_F(CaptureCommandsTest, TheFrontWindowIsCapturedIntoAFileAndNeverPastedBack)
{
    c().parts().preferences.setPasteIntoOrigin(true);
    c().captures().captureFrontCommand();
    EXPECT_TRUE(c().captures().frontShotRunning());
    EXPECT_TRUE(c().parts().origin.askedFromOutside());
    settle();
    EXPECT_FALSE(c().captures().frontShotRunning());
    EXPECT_FALSE(c().parts().paster.operation.has_value());
    ASSERT_TRUE(c().deliveries().lastCapture().has_value());
    EXPECT_EQ(c().deliveries().lastCapture()->frame.image.size(), QSize(400, 300));
    EXPECT_EQ(fake.clipboard.writeCalls, 1);
    EXPECT_EQ(noteTexts(),
              (QStringList{QStringLiteral("Copied. Ready to paste"), QStringLiteral("Editor · 400 × 300")}));
    // Saved by now: the note's button shows the file.
    EXPECT_EQ(noteButtons(), (QStringList{QStringLiteral("Mark Up"), QStringLiteral("Show in Files")}));

    // A front window cannot be found again by its target: repeating it opens the window list.
    c().captures().repeatCaptureCommand();
    EXPECT_TRUE(c().parts().session.isOpen());
}

// The shortcut's key grab takes the focus from the application in front until its key is let go;
// the picture waits for the key and for the application to draw itself focused again: until its
// window has caught up with the release and drawn nothing for a moment, having drawn again if it
// drew before it caught up. A window that draws again soon after is animating: it is waited for
// until its focus animations have had their time, and then for a frame begun after that or for a
// moment without drawing.
TEST_F(CaptureCommandsTest, TheFrontWindowShortcutTakesItsPictureOnceTheApplicationHasTheKeyboardBack)
{
    using namespace std::chrono_literals;
    const Shortcut front = HotKeys::defaultShortcut(HotKeys::Action::captureFront);
    enum class Then { nothing, letGo, draw, catchUp };
    struct Step {
        std::chrono::milliseconds wait;
        Then then = Then::nothing;
    };
    struct Case {
        const char* name;
        bool held;
        bool drawingSeen;
        // Done in turn before the picture; the last wait ends with it.
        std::vector<Step> steps;
        // It tells when it has caught up with the release (Then::catchUp); else it is at the release.
        bool answersPings = false;
    };
    // Drawn unfocused and let go, then `count` frames `apart`, then `after`.
    const auto frames = [](int count, std::chrono::milliseconds apart, std::vector<Step> after) {
        std::vector<Step> steps{{50ms, Then::draw}, {100ms, Then::letGo}};
        steps.insert(steps.end(), size_t(count), {apart, Then::draw});
        steps.insert(steps.end(), after.begin(), after.end());
        return steps;
    };
    const std::vector<Case> cases = {
        // A press that came while an open menu held the keyboard took nothing from anyone.
        {"menu open", false, true, {}},
        {"drew nothing: a quiet moment after the key", true, true, {{150ms, Then::letGo}, {29ms}, {1ms}}},
        {"drew unfocused, then focused once",
         true,
         true,
         {{50ms, Then::draw}, {100ms, Then::letGo}, {10ms, Then::draw}, {29ms}, {1ms}}},
        {"a first frame that took long: a moment twice as long",
         true,
         true,
         {{50ms, Then::draw}, {100ms, Then::letGo}, {100ms, Then::draw}, {199ms}, {1ms}}},
        // Frames 45 ms apart, each longer than a quiet moment: its animations' time ends 320 ms after
        // the first, 365 ms after the release; the ninth (at 405 ms) may have begun before that, the
        // tenth has not.
        {"animating without end: the first frame begun after its animations' time", true, true, frames(10, 45ms, {})},
        // Its last frame (320 ms after the release) came just before its animations' time ended (at
        // 340 ms): twice that frame's time for the next.
        {"animating, then still", true, true, frames(16, 20ms, {{39ms}, {1ms}})},
        {"drew unfocused and never again", true, true, {{50ms, Then::draw}, {100ms, Then::letGo}, {999ms}, {1ms}}},
        {"drawing not seen: a fixed wait", true, false, {{150ms, Then::letGo}, {999ms}, {1ms}}},
        {"held past the limit", true, true, {{1999ms}, {1ms}}},
        // A window that answers pings says when it has read the focus's return.
        {"drew only after the release, before it caught up",
         true,
         true,
         {{150ms, Then::letGo}, {20ms, Then::draw}, {60ms, Then::catchUp}, {10ms, Then::draw}, {29ms}, {1ms}},
         true},
        {"caught up without drawing: a quiet moment from then",
         true,
         true,
         {{150ms, Then::letGo}, {100ms, Then::catchUp}, {29ms}, {1ms}},
         true},
        {"never caught up", true, true, {{150ms, Then::letGo}, {20ms, Then::draw}, {979ms}, {1ms}}, true},
    };
    for (const Case& test : cases) {
        const int before = fake.screen.listingsMade();
        fake.hotKeys.keysHeld = test.held;
        fake.hotKeys.drawingSeen = test.drawingSeen;
        fake.hotKeys.answersPings = test.answersPings;
        ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags)) << test.name;
        EXPECT_TRUE(c().captures().frontShotRunning()) << test.name;
        // The screen is listed from the release on; the capture waits.
        const int shotsBefore = fake.screen.screenshotsMade();
        const int writes = fake.clipboard.writeCalls;
        bool letGo = !test.held;
        for (size_t i = 0; i < test.steps.size(); ++i) {
            settle();
            EXPECT_EQ(fake.clipboard.writeCalls, writes) << test.name << ", step " << i;
            EXPECT_EQ(fake.screen.listingsMade() > before, letGo) << test.name << ", step " << i;
            fake.clock.advance(test.steps[i].wait);
            if (test.steps[i].then == Then::letGo) {
                fake.hotKeys.releaseKeys();
                letGo = true;
            } else if (test.steps[i].then == Then::draw) {
                fake.hotKeys.draw();
            } else if (test.steps[i].then == Then::catchUp) {
                fake.hotKeys.catchUp();
            }
        }
        settle();
        EXPECT_GT(fake.screen.screenshotsMade(), shotsBefore) << test.name;
        EXPECT_EQ(fake.clipboard.writeCalls, writes + 1) << test.name;
        EXPECT_GT(fake.screen.listingsMade(), before) << test.name;
        EXPECT_FALSE(c().captures().frontShotRunning()) << test.name;
        EXPECT_FALSE(fake.hotKeys.watchingDrawing()) << test.name << ": the watch ends with the wait";
        fake.hotKeys.releaseKeys();
        settle();
    }
    fake.hotKeys.drawingSeen = true;
    fake.hotKeys.answersPings = false;

    // Suspended meanwhile: no picture, and the next press is a new capture.
    const int before = fake.screen.listingsMade();
    fake.hotKeys.keysHeld = true;
    ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
    Q_EMIT fake.sessionEvents.willSleep();
    fake.hotKeys.releaseKeys();
    fake.clock.advance(1000ms);
    settle();
    EXPECT_EQ(fake.screen.listingsMade(), before);
    EXPECT_FALSE(c().captures().frontShotRunning());
    Q_EMIT fake.sessionEvents.didWake();
    settle();
    ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
    settle();
    EXPECT_GT(fake.screen.listingsMade(), before);
}

// From the moment the window stops drawing its picture is taken, encoded and written under a hidden
// name ahead; the capture is the picture taken once the wait has ended, and what was done ahead is
// used only when that is the same picture. Nothing else shows meanwhile: no copy, no file.
TEST_F(CaptureCommandsTest, TheFrontWindowsPictureTakenAheadIsUsedOnlyIfTheWindowStillLooksTheSame)
{
    using namespace std::chrono_literals;
    const Shortcut front = HotKeys::defaultShortcut(HotKeys::Action::captureFront);
    const QString folder = capture::defaultCaptureFolderPath();
    enum class Meanwhile { nothing, pressAgain, drawUnseen, draw, sleep };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
    };
    const std::vector<Case> cases = {
        {"still: the picture taken ahead", Meanwhile::nothing},
        {"the shortcut again: nothing more", Meanwhile::pressAgain},
        // As under a compositing manager that shows the window's last frame late.
        {"drawn, unseen: the picture taken at the end", Meanwhile::drawUnseen},
        {"drawn and seen: a picture ahead of the next quiet moment", Meanwhile::draw},
        {"asleep meanwhile: nothing at all", Meanwhile::sleep},
    };
    const auto inodeOf = [&](const QString& name) { return fake.fileSystem.inode(folder + QLatin1Char('/') + name); };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fake.screen.window(editorWindow).colour = Qt::darkGreen;
        const int writes = fake.clipboard.writeCalls;
        fake.hotKeys.keysHeld = true;
        ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
        fake.clock.advance(100ms);
        fake.hotKeys.releaseKeys();
        settle();
        // Caught up at the release: the picture has been taken ahead and written.
        const QStringList ahead = fake.fileSystem.names(folder);
        ASSERT_EQ(ahead.size(), 1);
        EXPECT_TRUE(capture::SavedCaptureFile::isTemporaryName(ahead.front()));
        quint64 aheadInode = inodeOf(ahead.front());
        EXPECT_EQ(fake.clipboard.writeCalls, writes);

        // The quiet moment from the release ends 30 ms on; a first frame 20 ms after it begins one of
        // twice that frame's time.
        std::chrono::milliseconds left = 30ms;
        QColor shown = Qt::darkGreen;
        switch (test.meanwhile) {
        case Meanwhile::nothing: break;
        case Meanwhile::pressAgain: ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags)); break;
        case Meanwhile::drawUnseen:
        case Meanwhile::draw:
            fake.clock.advance(20ms);
            left = 10ms;
            shown = Qt::red;
            fake.screen.window(editorWindow).colour = shown;
            if (test.meanwhile == Meanwhile::draw) {
                fake.hotKeys.draw();
                left = 40ms;
            }
            break;
        case Meanwhile::sleep: Q_EMIT fake.sessionEvents.willSleep(); break;
        }
        settle();
        if (test.meanwhile == Meanwhile::draw) {
            // The first picture ahead is gone, another is there.
            const QStringList again = fake.fileSystem.names(folder);
            ASSERT_EQ(again.size(), 1);
            EXPECT_NE(inodeOf(again.front()), aheadInode);
            aheadInode = inodeOf(again.front());
        }
        fake.clock.advance(left - 1ms);
        settle();
        EXPECT_EQ(fake.clipboard.writeCalls, writes) << "nothing is delivered before the wait ends";
        fake.clock.advance(1ms);
        settle();
        EXPECT_FALSE(c().captures().frontShotRunning());

        const QStringList names = fake.fileSystem.names(folder);
        if (test.meanwhile == Meanwhile::sleep) {
            EXPECT_EQ(fake.clipboard.writeCalls, writes);
            EXPECT_TRUE(names.isEmpty()) << qPrintable(names.join(QLatin1Char('|')));
            Q_EMIT fake.sessionEvents.didWake();
            settle();
            continue;
        }
        EXPECT_EQ(fake.clipboard.writeCalls, writes + 1);
        ASSERT_EQ(names.size(), 1) << qPrintable(names.join(QLatin1Char('|')));
        EXPECT_FALSE(names.front().startsWith(QLatin1Char('.'))) << qPrintable(names.front());
        EXPECT_EQ(inodeOf(names.front()) == aheadInode, test.meanwhile != Meanwhile::drawUnseen);
        const QString path = folder + QLatin1Char('/') + names.front();
        const QImage saved = QImage::fromData(fake.fileSystem.data(path), "png");
        ASSERT_EQ(saved.size(), QSize(400, 300));
        EXPECT_EQ(saved.pixelColor(200, 150), shown);
        ASSERT_TRUE(c().deliveries().lastCapture().has_value());
        EXPECT_EQ(c().deliveries().lastCapture()->frame.image.pixelColor(200, 150), shown);
        fake.fileSystem.erase(path);
    }
}

// The program ends during the wait while the picture taken ahead is written (a termination signal):
// the work ends before the controller goes, but its answer is never run. The file goes all the same.
TEST_F(CaptureCommandsTest, APictureTakenAheadWhoseAnswerNeverRunsLeavesNoFileWhenTheProgramEnds)
{
    using namespace std::chrono_literals;
    const Shortcut front = HotKeys::defaultShortcut(HotKeys::Action::captureFront);
    const QString folder = capture::defaultCaptureFolderPath();
    fake.hotKeys.keysHeld = true;
    ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
    fake.clock.advance(100ms);
    fake.hotKeys.releaseKeys();
    // Answer after answer until the file ahead is written; its own answer is then queued, not run.
    QStringList ahead;
    for (int round = 0; round < 50 && ahead.isEmpty(); ++round) {
        QCoreApplication::sendPostedEvents();
        QThreadPool::globalInstance()->waitForDone();
        ahead = fake.fileSystem.names(folder);
    }
    ASSERT_EQ(ahead.size(), 1);
    ASSERT_TRUE(capture::SavedCaptureFile::isTemporaryName(ahead.front()));

    // As the program's main ends: the controller goes, then the application with what it had queued.
    c().prepareToQuit();
    QThreadPool::globalInstance()->waitForDone();
    made.reset();
    QCoreApplication::removePostedEvents(nullptr);
    settle();
    EXPECT_TRUE(fake.fileSystem.names(folder).isEmpty())
        << qPrintable(fake.fileSystem.names(folder).join(QLatin1Char('|')));
}

TEST_F(CaptureCommandsTest, RepeatWithoutACaptureAsksForAWindow)
{
    c().captures().repeatCaptureCommand();
    EXPECT_EQ(noteTexts(), QStringList{QStringLiteral("Choose a window first")});
    EXPECT_EQ(noteButtons(), QStringList{QStringLiteral("Choose Window…")});
    EXPECT_FALSE(c().parts().notes.isTransient());
}

TEST_F(CaptureCommandsTest, WithoutScreenAccessTheCommandsOpenTheWindowListArmedAsTheyWouldBe)
{
    fake.screenAccess.granted = false;
    c().parts().preferences.setPasteIntoOrigin(true);
    c().captures().captureFrontCommand();
    EXPECT_TRUE(c().parts().session.isOpen());
    EXPECT_FALSE(c().parts().session.arm());
    c().parts().session.close();
    c().captures().captureAreaCommand();
    EXPECT_TRUE(c().parts().session.isOpen());
    EXPECT_TRUE(c().parts().session.arm());
    EXPECT_FALSE(c().captures().areaShotRunning());
}

// "Screen Access…" in the declined list's recovery view opens the window beside the list, which stays
// open at the normal level; the window's "System Settings…" asks the desktop to open its settings.
TEST_F(CaptureCommandsTest, ScreenAccessFromTheDeclinedListKeepsTheListOpenAtTheNormalLevel)
{
    fake.screen.declineListings();
    c().captures().openPickerCommand(true);
    settle();
    ASSERT_TRUE(c().parts().session.needsScreenAccess());
    QPushButton* access = c().parts().picker->accessButton();
    ASSERT_TRUE(access->isVisible());
    access->click();
    settle();
    EXPECT_TRUE(c().parts().session.isOpen());
    EXPECT_TRUE(c().parts().picker->panel()->isVisible());
    EXPECT_FALSE(c().parts().picker->above());
    ASSERT_FALSE(fake.panelWindows.levels.empty());
    EXPECT_FALSE(fake.panelWindows.levels.back());
    QWidget* window = c().parts().windows.window(WindowPresenter::access);
    ASSERT_TRUE(window && window->isVisible());

    QPushButton* settings = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("System Settings\u2026"))
            settings = b;
    ASSERT_TRUE(settings) << "the prompt was handled when the list was declined";
    settings->click();
    EXPECT_EQ(fake.screenAccess.settingsOpened, 1);

    // From the tray the window is a window of its own: an open list closes first, as for any window.
    window->close();
    settle();
    c().windowCommands().showScreenAccess();
    settle();
    EXPECT_FALSE(c().parts().session.isOpen());
}

TEST_F(CaptureCommandsTest, AWindowFromTheListIsPastedBackOnceItsClipboardWriteIsKnown)
{
    c().parts().preferences.setPasteIntoOrigin(true);
    commitEditorWindow();
    ASSERT_TRUE(c().deliveries().lastCapture().has_value());
    EXPECT_EQ(c().deliveries().lastCapture()->revision.number, 1);
    ASSERT_EQ(c().parts().paster.operation, 1);
    ASSERT_TRUE(c().parts().paster.plan.has_value());
    EXPECT_EQ(c().parts().paster.plan->clipboard, fake.clipboard.changeCount());

    // Repeating it is a second capture with a second file, armed again.
    c().captures().repeatCaptureCommand();
    settle();
    EXPECT_EQ(c().deliveries().lastCapture()->revision.number, 2);
    EXPECT_EQ(c().parts().paster.operation, 2);
    EXPECT_EQ(fake.clipboard.writeCalls, 2);

    // Switched off, the waiting paste goes.
    c().parts().preferences.setPasteIntoOrigin(false);
    EXPECT_FALSE(c().parts().paster.operation.has_value());
}

TEST_F(CaptureCommandsTest, SleepEndsAnAreaSelectionAndTheHotKeysStayForAfterWake)
{
    c().captures().captureAreaCommand();
    settle();
    ASSERT_NE(c().captures().area(), nullptr);
    EXPECT_FALSE(c().canShowUsageNote());
    Q_EMIT fake.sessionEvents.willSleep();
    settle();
    EXPECT_EQ(c().captures().area(), nullptr);
    EXPECT_EQ(fake.clipboard.writeCalls, 0);
    Q_EMIT fake.sessionEvents.didWake();
    EXPECT_TRUE(fake.hotKeys.isGrabbed(HotKeys::defaultShortcut(HotKeys::Action::captureArea).code,
                                       Shortcut::ctrlBit | Shortcut::altBit));
    // A desktop switch ends a selection the same way.
    c().captures().captureAreaCommand();
    settle();
    ASSERT_NE(c().captures().area(), nullptr);
    fake.desktopWatch.switchDesktop();
    settle();
    EXPECT_EQ(c().captures().area(), nullptr);
}

} // namespace
