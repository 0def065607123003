/*
 * Drives the setup guide as a user would, with clicks, key presses and changes of the active
 * window, and reads back its texts, dots, stored values and callback counters. Nearly all tests
 * build a SetupStack and show it before anything else; the last two use a ForestCamScene alone.
 * Delays and fades run on a fake clock, so they move when a test advances it, not with real time.
 * After noteCapture a test lets pending events run before it looks at the screen, while the
 * stack's click and setActive do that themselves.
 */
#include "SetupStack.h"
#include "look/GlassBackdrop.h"
#include "look/Motion.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "platform/StoredKeys.h"
#include "settings/ShortcutKeys.h"
#include "setup/ScenePalette.h"
#include "setup/SceneViews.h"
#include "setup/SetupFooter.h"
#include "setup/SetupScreens.h"
#include "support/DesktopFont.h"
#include "support/NearColor.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace setup;
using namespace std::chrono_literals;
using S = SetupScreen;
using testsupport::nearColor;

namespace {

// Before main makes the application: on a shared X server another test's window would take the
// focus, and the program rightly ends a recording when it stops being the active one.
const bool offscreen = [] {
    // Qt reads this variable while the application object is constructed, so setting it inside a
    // test would come too late. It replaces any value from the environment and holds for the whole
    // process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

QStringList textsOf(const QWidget* root)
{
    QStringList out;
    // Visibility is asked relative to the root, so a block counts unless it or a parent below the
    // root is hidden, even when the root itself is not on screen. Opacity plays no part: a block
    // faded to nothing is still listed.
    for (const auto* block : root->findChildren<look::TextBlock*>())
        if (block->isVisibleTo(root))
            out << block->text();
    return out;
}

QString titleOf(const SetupView& view)
{
    const auto* title = view.screenView()->findChild<look::TextBlock*>(QStringLiteral("title"));
    // Titles break their lines with the Unicode line separator, which is turned into a newline so
    // that tests can write \n. The replacement works in place, hence the copy. Without a title the
    // result is a null string, which matches no expected title.
    return title ? QString(title->text()).replace(QChar::LineSeparator, QLatin1Char('\n')) : QString();
}

TEST(SetupWalk, FirstLaunchWithAccessGoesFromWelcomeStraightToTheShortcut)
{
    // The stack's defaults are a first launch with access granted, so the plan has three screens
    // and the access screen is skipped.
    SetupStack s;
    s.show();
    EXPECT_EQ(s.screen(), S::welcome);
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 1 of 3"));
    EXPECT_EQ(titleOf(*s.view), QStringLiteral("Capture a window.\nKeep your place."));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("About a minute")));

    ASSERT_TRUE(s.click(QStringLiteral("Get started")));
    // The start is stored at the click, not at the end of the guide. A later launch depends on it
    // to open past the welcome.
    EXPECT_EQ(s.fake.defaults.boolValue(platform::stored::setupStarted.name), true);
    EXPECT_EQ(s.screen(), S::shortcut);
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 2 of 3"));
    EXPECT_EQ(titleOf(*s.view), QStringLiteral("Now press\nyour shortcut."));
    EXPECT_TRUE(textsOf(s.view).contains(
        QStringLiteral("Press Ctrl + Alt + W, here or in any app. Arrow keys choose a window, Return captures it.")));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("Waiting for your first capture")));

    ASSERT_TRUE(s.click(QStringLiteral("Open the list")));
    EXPECT_EQ(s.listOpened, 1);

    // The practice capture turns the column to the finale, whose Done closes the guide.
    EXPECT_TRUE(s.model->noteCapture());
    QCoreApplication::processEvents();
    EXPECT_EQ(s.screen(), S::finale);
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 3 of 3"));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral(
        "Quillbox lives in the panel\u2019s tray. Press Ctrl + Alt + W whenever you need a window. Ctrl + Alt + R "
        "captures the same one again.")));
    ASSERT_TRUE(s.click(QStringLiteral("Done")));
    EXPECT_EQ(s.doneCalls, 1);
}

// How many lines of ink the title shows, as drawn: bands of rows with ink, blank rows between.
int drawnLines(const SetupView& view)
{
    const auto* title = view.screenView()->findChild<look::TextBlock*>(QStringLiteral("title"));
    // Minus one can never equal an expected line count, so a missing title fails the comparison
    // instead of passing for an empty one.
    if (!title)
        return -1;
    QImage image(title->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Drawing without the window background leaves the image transparent wherever there is no ink.
    // The cast is needed because render is not a const method.
    const_cast<look::TextBlock*>(title)->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // Fainter pixels, such as the soft edge of a letter, do not count as ink. The loop leaves
        // the row at its first inked pixel.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qAlpha(image.pixel(x, y)) > 64;
        // A line is counted where ink begins after a blank row. Rows of blank, ink, ink, blank,
        // ink therefore give 2, and a title that wrapped once more would give 3.
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

TEST(SetupWalk, TheTwoLineTitlesKeepTheirLinesInTheDesktopsFont)
{
    // Debian's desktop font, which is wider than the one the titles were set for.
    const testsupport::DesktopFont font;
    // The font is set up before the stack, so the guide's widgets are created with it in place,
    // and it is released after they are gone. If it did not load, the line counts below would
    // prove nothing about it.
    ASSERT_TRUE(font.active());
    SetupStack s;
    s.show();
    const auto* title = s.view->screenView()->findChild<look::TextBlock*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    // QFontInfo names the font that is really used, while the QFont itself would only repeat the
    // family that was asked for.
    EXPECT_EQ(QFontInfo(title->textFont()).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(drawnLines(*s.view), 2) << "Capture a window. / Keep your place.";
    ASSERT_TRUE(s.click(QStringLiteral("Get started")));
    EXPECT_EQ(drawnLines(*s.view), 2) << "Now press / your shortcut.";
    EXPECT_TRUE(s.model->noteCapture());
    QCoreApplication::processEvents();
    ASSERT_EQ(s.screen(), S::finale);
    EXPECT_EQ(drawnLines(*s.view), 2) << "Got it. / Paste it anywhere.";
}

TEST(SetupWalk, ARelaunchAfterGetStartedOpensPastTheWelcome)
{
    // The stack writes this value to the defaults before it builds the model, so the guide finds
    // it as if an earlier run had stored it.
    SetupStack s(false, true, QJsonObject{{QStringLiteral("setupStarted"), true}});
    s.show();
    EXPECT_EQ(s.screen(), S::shortcut);
}

TEST(SetupWalk, WithoutAccessTheAccessScreenWaitsUntilTheGrantIsFound)
{
    // The second argument is what the quick access test answers. False puts the access screen into
    // the plan, so the dots count four screens from the start.
    SetupStack s(false, false);
    s.show();
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 1 of 4"));
    ASSERT_TRUE(s.click(QStringLiteral("Get started")));
    EXPECT_EQ(s.screen(), S::access);
    EXPECT_EQ(titleOf(*s.view), QStringLiteral("Let Quillbox see\nyour windows."));
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 2 of 4"));
    EXPECT_TRUE(s.shows(QStringLiteral("Allow screen access\u2026")));
    EXPECT_TRUE(textsOf(s.view).contains(
        QStringLiteral("If the system asks you to quit and reopen Quillbox, do it. Setup resumes here.")));

    // "More options…" in the footer opens the Screen Access window.
    auto* more = s.view->findChild<SetupLink*>();
    ASSERT_TRUE(more);
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(s.moreAccess, 1);

    // A grant made elsewhere shows once the program is asked again: no button needed.
    s.preflight = true;
    // Changing the flag informs nobody, because the permission model reads it through a callback.
    // The refresh makes it ask again, and the screen follows from the new answer.
    s.permission->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.screen(), S::shortcut);
    // The plan stays as it was made: the shortcut is the third of four.
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 3 of 4"));
}

TEST(SetupWalk, AllowFindsAGrantWithoutPromptingAndPromptsOnlyOnce)
{
    {
        // Each stack has its own block so that the first is gone before the second exists. The
        // appearance is installed globally and removed by the destructor, so two overlapping
        // stacks would take it from each other.
        SetupStack s(false, false, QJsonObject{{QStringLiteral("setupStarted"), true}});
        s.show();
        ASSERT_EQ(s.screen(), S::access);
        s.preflight = true; // switched on in the system meanwhile
        ASSERT_TRUE(s.click(QStringLiteral("Allow screen access\u2026")));
        // The click repeats the quick test before it asks the system. As that already finds the
        // grant, the prompt callback never runs.
        EXPECT_EQ(s.prompts, 0);
        EXPECT_EQ(s.screen(), S::shortcut);
    }
    {
        SetupStack s(false, false, QJsonObject{{QStringLiteral("setupStarted"), true}});
        s.show();
        ASSERT_TRUE(s.click(QStringLiteral("Allow screen access\u2026")));
        // The scripted prompt returns the same flag, still false here, so the request counts as
        // made but not granted and the guide stays on this screen.
        EXPECT_EQ(s.prompts, 1);
        EXPECT_EQ(s.screen(), S::access);
        // Handled once: the button now sends the user to the settings instead of prompting again;
        // where none could be opened, the guide says where this desktop keeps the setting.
        const QString where = QStringLiteral("This desktop keeps its privacy settings in Settings, under Privacy.");
        // The settings callback returns this text when the button is clicked, so it has to be set
        // first. The check that follows makes sure the text is not on the screen already.
        s.settingsWhere = where;
        EXPECT_FALSE(textsOf(s.view->screenView()).contains(where));
        ASSERT_TRUE(s.click(QStringLiteral("Open System Settings\u2026")));
        EXPECT_EQ(s.prompts, 1);
        EXPECT_EQ(s.systemSettings, 1);
        EXPECT_TRUE(textsOf(s.view->screenView()).contains(where));
        // The longer title still shows whole beside "Check again" in the column.
        QWidget* column = s.view->screenView();
        for (SetupButton* button : column->findChildren<SetupButton*>()) {
            // A button's own position is relative to its direct parent, which may be a row inside
            // the column. Mapping it to the column makes the right edge comparable with the
            // column's width.
            const QRect inColumn(button->mapTo(column, QPoint()), button->size());
            EXPECT_GE(button->width(), QFontMetricsF(button->buttonStyle().font()).horizontalAdvance(button->text()))
                << button->text().toStdString();
            EXPECT_EQ(button->height(), int(SetupButtonStyle::height)) << button->text().toStdString();
            EXPECT_LE(inColumn.right(), column->width());
        }
    }
}

TEST(SetupWalk, CheckAgainRunsOneCheckAtATimeAndShowsItsMessage)
{
    SetupStack s(false, false, QJsonObject{{QStringLiteral("setupStarted"), true}});
    s.show();
    ASSERT_TRUE(s.click(QStringLiteral("Check again")));
    // The scripted check only stores its completion, so the check stays under way until the test
    // calls that completion itself.
    ASSERT_EQ(s.checks.size(), 1u);
    EXPECT_FALSE(s.shows(QStringLiteral("Check again")));
    SetupButton* checking = nullptr;
    // The stack's lookup finds enabled buttons only, and this one is disabled while the check
    // runs. It has to be searched for by its text among all buttons.
    for (auto* button : s.view->findChildren<SetupButton*>())
        if (button->text() == QStringLiteral("Checking\u2026"))
            checking = button;
    ASSERT_TRUE(checking);
    EXPECT_FALSE(checking->isEnabled());
    EXPECT_EQ(checking->faceOpacity(), SetupButtonStyle::disabledOpacity);
    // The second press, quick after the first, starts nothing.
    QTest::mouseClick(checking, Qt::LeftButton);
    // Calling the model directly goes round the disabled button. The count must stay at 1 here
    // too, which shows that the model itself refuses a second check.
    s.permission->check();
    EXPECT_EQ(s.checks.size(), 1u);

    // Completes the stored check with an error. That ends it, so the button gets its first title
    // back, and the error's message appears on the screen.
    s.checks.front()(capture::CaptureResult<platform::Done>(platform::unexpected(capture::CaptureError(
        platform::ScreenError{platform::ScreenError::Kind::unreadable, QStringLiteral("No catalogue.")}))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.shows(QStringLiteral("Check again")));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("No catalogue.")));
}

TEST(SetupWalk, AReplayWithAccessShowsTheGrantedAccessScreenFirst)
{
    // A replay keeps the access screen although access is granted, so this run has four screens
    // where a first launch with access has three.
    SetupStack s(true, true);
    s.show();
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 1 of 4"));
    ASSERT_TRUE(s.click(QStringLiteral("Get started")));
    EXPECT_EQ(s.screen(), S::access);
    EXPECT_EQ(titleOf(*s.view), QStringLiteral("Screen access\nis on."));
    // A capture before the replay has passed the access step is not the practice one.
    EXPECT_FALSE(s.model->noteCapture());
    // With access there already, nothing has to be granted, and it is this click that takes the
    // replay past the access step. The shortcut is then the third screen of four.
    ASSERT_TRUE(s.click(QStringLiteral("Continue")));
    EXPECT_EQ(s.screen(), S::shortcut);
    EXPECT_EQ(s.view->dots()->accessibleName(), QStringLiteral("Screen 3 of 4"));
}

// -- The guide's own recording of the window list's shortcut ------------------------------------

class SetupRecording : public testing::Test {
protected:
    // With the start stored and access granted, the guide opens directly on the shortcut screen.
    // The test framework builds a new fixture for each test, so no recording or changed binding
    // carries over.
    SetupRecording() : s(false, true, QJsonObject{{QStringLiteral("setupStarted"), true}}) { s.show(); }

    // Compares with the guide's own recorder, so a recording started from elsewhere would not
    // count.
    bool recording() const { return s.hotkeys->recording() == prefs::HotKeys::Recorder::setup(); }
    void press(quint32 code, Qt::KeyboardModifiers modifiers)
    {
        auto* keys = s.view->findChild<settings::ShortcutKeys*>();
        // The Qt key is unknown and the event carries no text, so the native scan code alone tells
        // which key was pressed. The layout's offset is added because native codes are shifted
        // against the codes that shortcuts store.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, modifiers, code + s.fake.keyboardLayout.scanCodeOffset, 0, 0);
        // The event goes straight to the key widget, so the test does not depend on which widget
        // has the focus.
        QApplication::sendEvent(keys, &event);
        QCoreApplication::processEvents();
    }

    SetupStack s;
};

TEST_F(SetupRecording, ChangeShortcutRecordsAndAnAcceptedComboEndsIt)
{
    ASSERT_TRUE(s.click(QStringLiteral("Change shortcut\u2026")));
    EXPECT_TRUE(recording());
    EXPECT_EQ(titleOf(*s.view), QStringLiteral("Choose your\nown shortcut."));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("Listening for your keys")));
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("or press esc")));
    EXPECT_TRUE(s.shows(QStringLiteral("Keep Ctrl + Alt + W")));

    press(40, Qt::ControlModifier | Qt::AltModifier); // K
    EXPECT_FALSE(recording());
    // The binding holds the stored code 40, without the scan code offset added by press, together
    // with the Ctrl and Alt bits.
    EXPECT_EQ(s.hotkeys->bindings().at(prefs::HotKeys::Action::chooser), (look::Shortcut{40, 0x900}));
    EXPECT_TRUE(textsOf(s.view).contains(
        QStringLiteral("Press Ctrl + Alt + K, here or in any app. Arrow keys choose a window, Return captures it.")));
    EXPECT_TRUE(s.shows(QStringLiteral("Change shortcut\u2026")));
}

TEST_F(SetupRecording, ARefusedComboShowsItsProblemAndKeepsRecording)
{
    ASSERT_TRUE(s.click(QStringLiteral("Change shortcut\u2026")));
    press(15, Qt::ControlModifier | Qt::AltModifier); // R: the repeat's
    // A refused combination leaves the recording open so that the user can try another at once.
    // The problem takes the place of the listening caption meanwhile.
    EXPECT_TRUE(recording());
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("That shortcut is unavailable. Choose another combination.")));
    EXPECT_EQ(s.view->keyProblem(), QStringLiteral("That shortcut is unavailable. Choose another combination."));

    // The keep button ends the recording without a change and clears the problem.
    ASSERT_TRUE(s.click(QStringLiteral("Keep Ctrl + Alt + W")));
    EXPECT_FALSE(recording());
    EXPECT_TRUE(s.view->keyProblem().isEmpty());
    EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("Waiting for your first capture")));
    // Code 13 is W, the binding from before the recording. Neither the refused keys nor the keep
    // button may have changed it.
    EXPECT_EQ(s.hotkeys->bindings().at(prefs::HotKeys::Action::chooser), (look::Shortcut{13, 0x900}));
}

TEST_F(SetupRecording, AShortcutOfFourCapsIsCancelledNotKept)
{
    // Adding Shift makes four caps: Ctrl, Alt, Shift and W. The keep title has no room for them,
    // so the button reads "Cancel" but still ends the recording in the same way.
    ASSERT_TRUE(s.hotkeys->setShortcut({13, 0x900 | look::Shortcut::shiftBit}, prefs::HotKeys::Action::chooser));
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.click(QStringLiteral("Change shortcut\u2026")));
    EXPECT_TRUE(s.shows(QStringLiteral("Cancel")));
    ASSERT_TRUE(s.click(QStringLiteral("Cancel")));
    EXPECT_FALSE(recording());
}

TEST_F(SetupRecording, ThePracticeCaptureEndsARecordingThatIsUnderWay)
{
    ASSERT_TRUE(s.click(QStringLiteral("Change shortcut\u2026")));
    ASSERT_TRUE(recording());
    // The capture arrives while keys are still being recorded. The guide moves on to the finale,
    // and the recording must not outlive the screen it was started from.
    s.model->noteCapture();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.screen(), S::finale);
    EXPECT_FALSE(recording());
}

// -- The tuck after the practice capture ---------------------------------------------------------

class SetupTuck : public testing::Test {
protected:
    // Starts on the shortcut screen, so that a single noteCapture is enough to reach the finale,
    // where the tuck happens.
    SetupTuck() : s(false, true, QJsonObject{{QStringLiteral("setupStarted"), true}}) { s.show(); }

    void capture()
    {
        s.model->noteCapture();
        QCoreApplication::processEvents();
    }
    ForestCamScene& scene() const { return *s.view->scene(); }

    SetupStack s;
};

TEST_F(SetupTuck, ComesOneAndAHalfSecondsAfterTheCaptureWhileTheWindowIsInFront)
{
    s.setActive(true);
    EXPECT_EQ(scene().accessibleName(), ForestCamScene::untuckedLabel);
    capture();
    // Stops one millisecond short of the 1.5 seconds. The next step of 1 ms reaches the limit
    // exactly, so the pair catches a delay that is too short as well as one that is too long.
    s.fake.clock.advance(1499ms);
    EXPECT_FALSE(s.view->tucked());
    s.fake.clock.advance(1ms);
    EXPECT_TRUE(s.view->tucked());
    EXPECT_EQ(scene().accessibleName(), ForestCamScene::tuckedLabel);
    // The picture fades in over 0.6 s.
    EXPECT_LT(scene().tuckedOpacity(), 1);
    // One frame more than the fade's length, because the opacity changes frame by frame and the
    // last step may fall just after the end.
    s.fake.clock.advance(ForestCamScene::fadeLength + look::frameInterval);
    EXPECT_EQ(scene().tuckedOpacity(), 1);
}

TEST_F(SetupTuck, WaitsWhileAnotherWindowIsInFront)
{
    s.setActive(false);
    capture();
    // Time spent behind another window does not count. The full 1.5 seconds start when the window
    // comes to the front, however long ago the capture was.
    s.fake.clock.advance(10s);
    EXPECT_FALSE(s.view->tucked());
    s.setActive(true);
    s.fake.clock.advance(1499ms);
    EXPECT_FALSE(s.view->tucked());
    s.fake.clock.advance(1ms);
    EXPECT_TRUE(s.view->tucked());
}

TEST_F(SetupTuck, LeavingDuringTheWaitDropsItUntilTheWindowIsBack)
{
    s.setActive(true);
    capture();
    s.fake.clock.advance(1s);
    s.setActive(false);
    s.fake.clock.advance(1s);
    EXPECT_FALSE(s.view->tucked());
    s.setActive(true);
    s.fake.clock.advance(1s);
    // Three seconds have passed since the capture, two of them in front, but only one since the
    // return. The wait starts afresh each time, so another 500 ms are needed to reach 1.5 seconds.
    EXPECT_FALSE(s.view->tucked());
    s.fake.clock.advance(500ms);
    EXPECT_TRUE(s.view->tucked());
    // Once tucked it stays when the window goes behind again.
    s.setActive(false);
    s.fake.clock.advance(5s);
    EXPECT_TRUE(s.view->tucked());
}

TEST_F(SetupTuck, TheStoryFadesInWithoutMovingTheFinale)
{
    s.setActive(true);
    capture();
    QCoreApplication::processEvents();
    // This pointer is used again after the tuck, so the test relies on the finale keeping its
    // widgets rather than building them anew.
    SetupButton* done = s.view->button(QStringLiteral("Done"));
    ASSERT_TRUE(done);
    const QPoint before = done->mapTo(s.view, QPoint());
    const auto stories = s.view->screenView()->findChildren<look::TextBlock*>();
    const auto story = std::find_if(stories.begin(), stories.end(), [](auto* block) {
        return block->text().startsWith(QStringLiteral("Brumo noticed"));
    });
    ASSERT_NE(story, stories.end());
    // The story is laid out before it can be seen: it is visible to Qt and has a height, so its
    // space is already taken. Fading it in then leaves the Done button where it was.
    EXPECT_TRUE((*story)->isVisible());
    EXPECT_GT((*story)->height(), 0);
    s.fake.clock.advance(SetupView::tuckDelay + ForestCamScene::fadeLength);
    QCoreApplication::processEvents();
    EXPECT_EQ(done->mapTo(s.view, QPoint()), before);
}

// -- The rows and switches of the screens --------------------------------------------------------

TEST(SetupUsage, TheWelcomeExplainsTheStatisticsOnceAndChecksIn)
{
    {
        SetupStack s;
        s.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(s.fake.defaults.boolValue(platform::stored::usageExplained.name), true);
        // The stack dates the first launch two hours back, so the hour without reports is over and
        // the welcome's first showing delivers one report.
        EXPECT_EQ(s.deliveries, 1);
        EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("Share usage statistics")));
        // The switch works at once.
        auto* toggle = s.view->findChild<look::QuietSwitch*>();
        ASSERT_TRUE(toggle);
        toggle->click();
        EXPECT_FALSE(s.usage->enabled());
        EXPECT_TRUE(textsOf(s.view).contains(QStringLiteral("Off. Quillbox sends nothing.")));
    }
    {
        SetupStack s(false, true, QJsonObject{{platform::stored::usageExplained.name, true}});
        int explainedWrites = 0;
        // Connected after the stack has stored its starting values and before the guide is shown,
        // so the count covers only what showing the guide writes.
        QObject::connect(&s.fake.defaults, &platform::Defaults::changed,
                         [&](const QString& key) { explainedWrites += key == platform::stored::usageExplained.name; });
        s.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(explainedWrites, 0);
        // With the explanation already stored, showing the welcome neither writes it again nor
        // sends a report.
        EXPECT_EQ(s.deliveries, 0);
    }
}

TEST(SetupLogin, ARefusedLoginItemSpringsBackAndShowsWhy)
{
    SetupStack s(false, true, QJsonObject{{QStringLiteral("setupStarted"), true}});
    s.show();
    s.model->noteCapture();
    QCoreApplication::processEvents();
    std::vector<look::QuietSwitch*> switches;
    for (auto* toggle : s.view->screenView()->findChildren<look::QuietSwitch*>())
        switches.push_back(toggle);
    // Exactly one switch is expected in the column, so the first entry is the login switch. Its
    // text is checked as well before it is clicked.
    ASSERT_EQ(switches.size(), 1u);
    look::QuietSwitch* login = switches.front();
    EXPECT_EQ(login->text(), QStringLiteral("Open Quillbox at login"));

    // The fake login item refuses changes for as long as this error is set. The switch must then
    // return to off, in line with the real state, and the error's text becomes the warning.
    s.fake.loginItem.failure = platform::LoginItemError{QStringLiteral("The autostart folder cannot be written.")};
    login->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(login->isOn());
    EXPECT_EQ(s.view->warning(), QStringLiteral("The autostart folder cannot be written."));

    // With the error removed, the same click succeeds. The success must also clear the warning
    // left by the failed attempt.
    s.fake.loginItem.failure.reset();
    login->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(login->isOn());
    EXPECT_TRUE(s.prefs->atLogin());
    EXPECT_TRUE(s.view->warning().isEmpty());
}

// -- The scene -----------------------------------------------------------------------------------

TEST(SetupScene, TheProgramsPicturesShowUnderTheMarksBadgeAndGlass)
{
    SetupStack s;
    s.show();
    ForestCamScene& scene = *s.view->scene();
    EXPECT_EQ(scene.size(), QSize(960, 600));
    EXPECT_TRUE(scene.hasCaptured());
    EXPECT_TRUE(scene.hasTucked());
    // The picture is read pixel by pixel at widget coordinates below, which match as long as the
    // device pixel ratio is 1.
    const QImage shot = s.view->grab().toImage();
    const QColor fill = ScenePalette::sceneFill().resolve(look::ColorScheme::light);
    // If the pictures were not drawn, this point would show the plain fill.
    EXPECT_NE(shot.pixelColor(shot.width() * 3 / 4, shot.height() / 2).rgb(), fill.rgb());

    auto* marks = s.view->findChild<CaptureMarks*>();
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->geometry(), QRect(SetupView::marksOrigin, QSize(108, 79)));
    // The marks' corner is stroked; the middle of the frame shows the scene.
    const QColor stroke = ScenePalette::frameMarks().resolve(look::ColorScheme::light);
    EXPECT_TRUE(nearColor(shot.pixelColor(SetupView::marksOrigin + QPoint(0, 8)), stroke, 8));
    // The frame is 108 by 79, so column 107 is its last one, and row 70 lies as far from the
    // bottom as row 8 does from the top. The tolerance of 8 allows for blending at the stroke's
    // edge.
    EXPECT_TRUE(nearColor(shot.pixelColor(SetupView::marksOrigin + QPoint(107, 70)), stroke, 8));
    EXPECT_FALSE(nearColor(shot.pixelColor(SetupView::marksOrigin + QPoint(54, 40)), stroke, 8));

    auto* badge = s.view->findChild<LiveBadge*>();
    ASSERT_TRUE(badge);
    // In Qt, right() is the last column inside the rectangle, one less than its edge. Adding 1
    // gives the edge itself, 936, which is 24 short of the scene's width.
    EXPECT_EQ(badge->geometry().right() + 1, 960 - 24);
    EXPECT_EQ(badge->geometry().top(), 20);

    auto* glass = s.view->findChild<look::GlassBackdrop*>();
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->geometry(), SetupView::columnFrame);
    EXPECT_EQ(glass->radius(), 26);
    // Dark on a light desktop.
    EXPECT_EQ(s.fake.appearance.scheme(), look::ColorScheme::light);
    EXPECT_EQ(look::appearanceOf(glass), look::ColorScheme::dark);
}

TEST(SetupScene, WithoutPicturesTheFillShowsAndTheLabelStillFollowsTheTuck)
{
    // The clock is declared before the scene that is given it, so it is destroyed after the scene.
    fakes::FakeClock clock;
    ForestCamScene scene(std::nullopt, std::nullopt, clock);
    const QColor fill = ScenePalette::sceneFill().resolve(look::ColorScheme::light);
    const QImage shot = scene.grab().toImage();
    // The outer two points lie one pixel in from opposite corners of the 960 by 600 scene, so the
    // fill must reach across all of it and not just the middle.
    for (const QPoint at : {QPoint(1, 1), QPoint(480, 300), QPoint(958, 598)})
        EXPECT_EQ(shot.pixelColor(at).rgb(), fill.rgb()) << at.x() << "," << at.y();
    // False asks for the change without a fade, so the label and the picture can be checked
    // without advancing the clock.
    scene.setTucked(true, false);
    EXPECT_EQ(scene.accessibleName(), ForestCamScene::tuckedLabel);
    EXPECT_EQ(scene.grab().toImage().pixelColor(480, 300).rgb(), fill.rgb());
}

TEST(SetupScene, TheTuckedPictureFadesOverTheCapturedOne)
{
    fakes::FakeClock clock;
    // Both pictures have the size of a cropped scene, and each has a single colour, so one pixel
    // in the middle tells which of them is on top.
    QPixmap captured(QSize(832, 516));
    captured.fill(Qt::blue);
    QPixmap tucked(QSize(832, 516));
    tucked.fill(Qt::white);
    ForestCamScene scene(captured, tucked, clock);
    // Grabs the scene anew at each call, so every check sees the state after the latest setTucked.
    const auto middle = [&scene] {
        const QImage shot = scene.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    EXPECT_EQ(middle(), QColor(Qt::blue));
    scene.setTucked(true, false);
    EXPECT_EQ(middle(), QColor(Qt::white));
    EXPECT_EQ(scene.accessibleName(), ForestCamScene::tuckedLabel);
    // Going back must restore both the picture and the label, so the tuck is not a one-way change
    // for the scene itself.
    scene.setTucked(false, false);
    EXPECT_EQ(middle(), QColor(Qt::blue));
    EXPECT_EQ(scene.accessibleName(), ForestCamScene::untuckedLabel);
}

} // namespace
