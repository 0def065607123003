/*
 * Drives the capture pane of the preferences window through real widgets and checks its screen
 * access warning, shortcut rows, reset note, recording frame, paste-back row and note position
 * choice. A test opens the view over a scripted model, then clicks, sends key events or changes
 * the model directly, and reads the result back from the labels, the widgets and the model. Time
 * comes from the model's clock, so animations and polling move only when a test advances it.
 * Another program's hold on a key combination and the X server's answer about synthetic keys are
 * plain fields that tests set. The last test needs no window and checks the glyph's geometry
 * alone.
 */
#include "settings/CapturePane.h"
#include "SettingsModels.h"
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeAppearance.h"
#include "look/InfoControl.h"
#include "look/Palette.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "settings/AfterCaptureGroup.h"
#include "settings/NotePositionGlyph.h"
#include "settings/PasteInfo.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsPalette.h"
#include "settings/SettingsRows.h"
#include "settings/ShortcutKeys.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsGroup.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace settings;
namespace Palette = look::Palette;
using A = prefs::HotKeys::Action;
using Recorder = prefs::HotKeys::Recorder;
using look::Shortcut;
using prefs::NotePosition;

namespace {

// Holds what every pane test shares. A test must call open() before pane(), row(), rowText(),
// noteText() or press(), because all of them go through view, which is null until then.
class CapturePaneTest : public testing::Test {
protected:
    CapturePaneTest()
    {
        // The appearance is installed globally by pointer, so it must be in place before open()
        // builds any widget and must be withdrawn before the member dies.
        look::installAppearance(&appearance);
        model.layout.useUSLetters();
        // The permission asks the lambda each time it needs the answer, so a test changes the
        // outcome by assigning screenAccess, even after the window is open.
        permission = std::make_unique<capture::ScreenRecordingPermission>(
            model.defaults, [this] { return screenAccess; }, [] { return false; },
            [](QObject*, capture::CaptureCompletion<platform::Done>) {});
    }
    ~CapturePaneTest() override
    {
        // Members are destroyed only after this body has run, so without the explicit reset the
        // window would still be alive when the appearance is withdrawn on the next line.
        view.reset();
        look::installAppearance(nullptr);
    }

    CapturePane& open()
    {
        view = std::make_unique<PreferencesView>(model.settings(), *permission, QStringLiteral("1.0"), QIcon());
        // Replaces the window's way of opening screen access with a counter, so a click on the
        // warning's button can be checked without another window appearing.
        view->screenAccess = [this] { ++accessWindows; };
        view->resize(view->sizeHint());
        view->show();
        // Clicks and isVisible() checks need a window that is really on screen, so wait for the
        // exposure before handing out the pane.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return pane();
    }
    // Looks the pane up afresh on each call and dereferences the cast unchecked, so it may be used
    // only while the capture pane is the selected one. After selectPane() moves elsewhere, ask the
    // model instead.
    CapturePane& pane() { return *qobject_cast<CapturePane*>(view->paneContent()); }
    ShortcutRow& row(A action) { return *pane().shortcuts()->row(action); }
    RowText& rowText(A action) { return *row(action).row()->text(); }
    QString noteText() { return static_cast<look::TextBlock*>(pane().shortcuts()->note()->textBlock())->text(); }
    // A key as the keyboard sends it to the recorder, with the modifiers held at the press.
    void press(A action, quint32 code, Qt::KeyboardModifiers modifiers)
    {
        // The key itself is Key_unknown, so the recorder has only the native scan code to go by.
        // Adding the layout's offset lets tests write the same codes that Shortcut stores: 13 is W
        // here and arrives as 13 plus scanCodeOffset.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, modifiers, code + model.layout.scanCodeOffset, 0, 0);
        QApplication::sendEvent(row(action).keys(), &event);
    }

    // Declaration order matters. Members are destroyed from the last to the first, so the view
    // goes before the permission and the model it was built on, and the permission goes before the
    // model whose defaults it was given.
    fakes::FakeAppearance appearance{platform::ColorScheme::light};
    SettingsModels model;
    bool screenAccess = true;
    int accessWindows = 0;
    std::unique_ptr<capture::ScreenRecordingPermission> permission;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(CapturePaneTest, TheScreenAccessWarningLeadsThePaneOnlyWhileTheFullListIsMissing)
{
    // Set before open(), so the warning is already there when the pane is first shown.
    screenAccess = false;
    CapturePane& p = open();
    QWidget* warning = p.screenAccessWarning();
    EXPECT_TRUE(warning->isVisible());
    // The row is nested deeper than the warning, so its origin is mapped into the pane's
    // coordinates before the two heights are compared.
    EXPECT_LT(warning->y(), row(A::chooser).mapTo(&p, QPoint(0, 0)).y());
    QTest::mouseClick(p.screenAccessButton(), Qt::LeftButton);
    EXPECT_EQ(accessWindows, 1);

    screenAccess = true;
    // Flipping the flag announces nothing. The pane asks again when the application becomes
    // active, which is the moment a user returns from granting access elsewhere, so the signal is
    // emitted by hand.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(CapturePaneTest, TheFourRowsComeInOrderWithTheWindowListRowTallerAndItsCapsLarger)
{
    open();
    struct Case {
        A action;
        const char* name;
        const char* detail;
        // A least height, checked with EXPECT_GE because a row may grow with its text. The height
        // of the caps is compared exactly.
        int height;
        double caps;
    };
    const Case cases[] = {
        {A::chooser, "Capture window", "Opens the window list from any app", 68, 40},
        {A::captureArea, "Capture area", "Drag a frame over any part of the screen", 56, 30},
        {A::repeatCapture, "Repeat last capture", "Same window again, without the list", 56, 30},
        {A::captureFront, "Capture front window", "As it looks right now, with open menus", 56, 30},
    };
    // Starts below zero so that a first row lying at y 0 still counts as following it.
    int lastY = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowText(c.action).titleLine()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(rowText(c.action).detailLine()->text(), QString::fromUtf8(c.detail));
        EXPECT_GE(row(c.action).height(), c.height);
        EXPECT_EQ(row(c.action).keys()->layout().metrics.height, c.caps);
        EXPECT_GT(row(c.action).y(), lastY);
        lastY = row(c.action).y();
        EXPECT_EQ(row(c.action).recordButton()->toolTip(), QStringLiteral("Click to record a new shortcut"));
    }
    EXPECT_EQ(row(A::captureArea).recordButton()->accessibleName(), QStringLiteral("Ctrl + Alt + A"));
}

TEST_F(CapturePaneTest, AnActionWhoseShortcutAnotherProgramHeldAtStartReadsNotSet)
{
    // The combination has to be held while the model is constructed, since that is when the
    // shortcuts register, so this test needs its own model instead of the fixture's. Code 0 with
    // 0x900 is Ctrl + Alt + A, the default of captureArea, so only that row loses its shortcut and
    // the chooser keeps Ctrl + Alt + W.
    SettingsModels held(SettingsModels::Held{{0, 0x900}});
    held.layout.useUSLetters();
    // Declared after the model so that it is destroyed first. It is never shown, because
    // accessible names can be read without a visible window.
    PreferencesView v(held.settings(), *permission, QStringLiteral("1.0"), QIcon());
    auto& shown = *qobject_cast<CapturePane*>(v.paneContent());
    EXPECT_EQ(shown.shortcuts()->row(A::captureArea)->recordButton()->accessibleName(), QStringLiteral("Not set"));
    EXPECT_EQ(shown.shortcuts()->row(A::chooser)->recordButton()->accessibleName(), QStringLiteral("Ctrl + Alt + W"));
}

TEST_F(CapturePaneTest, TheNoteOffersTheResetOnlyWhenAShortcutDiffersAndNeverWhileARowRecords)
{
    open();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString text;
        bool link;
    };
    const Case cases[] = {
        {"all defaults, registered", [] {}, ShortcutsGroup::hintText, false},
        {"one changed",
         [this] {
             // A failed ASSERT leaves only this lambda, not the test, so the expectations in the
             // loop still run and report under the case's name.
             ASSERT_TRUE(model.hotkeys.setShortcut(Shortcut{1, 0x900}, A::captureFront));
         },
         ShortcutsGroup::hintText, true},
        {"a default that did not register",
         [this] {
             // Taken by another program while a recording had the shortcuts paused.
             model.hotKeySystem.heldElsewhere.insert({15, 0x900});
             // Holding the combination elsewhere does not touch a shortcut that is already
             // registered. Beginning and ending a recording makes the model register them all
             // again, and this time the default with code 15 fails. The binding still equals its
             // default, yet the note has to offer the reset.
             model.hotkeys.beginRecording(Recorder::setup());
             model.hotkeys.endRecording(Recorder::setup());
         },
         ShortcutsGroup::hintText, true},
        {"a row records", [this] { model.hotkeys.beginRecording(Recorder::settings(A::captureArea)); },
         ShortcutsGroup::recordingText, false},
        {"the setup guide records", [this] { model.hotkeys.beginRecording(Recorder::setup()); },
         ShortcutsGroup::hintText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from registered defaults, and the order of these steps matters: a reset
        // is refused while a default is held elsewhere, so the holds left by the previous case go
        // first, then its recording ends, and only then are the defaults restored.
        model.hotKeySystem.heldElsewhere.clear();
        if (const auto recording = model.hotkeys.recording())
            model.hotkeys.endRecording(*recording);
        ASSERT_TRUE(model.hotkeys.resetToDefaults());
        c.arrange();
        EXPECT_EQ(noteText(), c.text);
        // The note has no link button at all when there is nothing to reset, so a null pointer
        // stands for the missing link.
        EXPECT_EQ(pane().shortcuts()->note()->linkButton() != nullptr, c.link);
    }
}

TEST_F(CapturePaneTest, ResetShowsARefusalInTheWarningLineAndASuccessClearsIt)
{
    open();
    // Moving the chooser away from 13 makes the link appear and also frees the default, so that
    // another program can take it on the next step.
    ASSERT_TRUE(model.hotkeys.setShortcut(Shortcut{40, 0x900}, A::chooser));
    // Another program took the window list's default meanwhile.
    model.hotKeySystem.heldElsewhere.insert({13, 0x900});
    QTest::mouseClick(pane().shortcuts()->note()->linkButton(), Qt::LeftButton);
    EXPECT_EQ(view->warning(),
              QStringLiteral(
                  "A default shortcut is in use. Your shortcuts are unchanged. Free the combination and try again."));
    // A refused reset is all or nothing: the chooser keeps 40 and does not end up without a
    // shortcut.
    EXPECT_EQ(model.hotkeys.shortcut(A::chooser), (Shortcut{40, 0x900}));

    model.hotKeySystem.heldElsewhere.clear();
    // The link is still there because the refusal left the chooser changed. With nothing held, the
    // same click now succeeds, empties the warning line and removes the link.
    QTest::mouseClick(pane().shortcuts()->note()->linkButton(), Qt::LeftButton);
    EXPECT_TRUE(view->warning().isEmpty());
    EXPECT_EQ(model.hotkeys.shortcut(A::chooser), (Shortcut{13, 0x900}));
    EXPECT_EQ(pane().shortcuts()->note()->linkButton(), nullptr);
}

TEST_F(CapturePaneTest, ARecordingRowShowsItsHintOrProblemAndDimsTheOthers)
{
    open();
    QTest::mouseClick(row(A::captureArea).recordButton(), Qt::LeftButton);
    EXPECT_EQ(model.hotkeys.recordingRow(), A::captureArea);
    EXPECT_FALSE(row(A::captureArea).recordButton()->isVisible());
    EXPECT_EQ(rowText(A::captureArea).detailLine()->text(), ShortcutRow::recordingHint);
    // Addresses are compared, not colour values, so the test proves which palette entry the line
    // uses, even if two entries look alike in one scheme.
    EXPECT_EQ(&rowText(A::captureArea).detailLine()->color(), &Palette::accentText());
    EXPECT_EQ(row(A::captureArea).opacity(), 1.0);
    EXPECT_EQ(row(A::chooser).opacity(), ShortcutRow::dimmedOpacity);
    EXPECT_EQ(row(A::captureFront).opacity(), ShortcutRow::dimmedOpacity);

    // Ctrl+Alt+W belongs to the window list.
    press(A::captureArea, 13, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(rowText(A::captureArea).detailLine()->text(),
              prefs::HotKeys::description(prefs::HotKeys::RegistrationError::conflict));
    EXPECT_EQ(&rowText(A::captureArea).detailLine()->color(), &Palette::danger());
    // A conflict does not end the recording. The row keeps listening, so the user can try another
    // combination at once.
    EXPECT_EQ(model.hotkeys.recordingRow(), A::captureArea);

    // Holding a modifier starts a new attempt, which replaces the problem with the hint before any
    // key is pressed.
    row(A::captureArea).keys()->handleModifiers(Qt::ControlModifier);
    EXPECT_EQ(rowText(A::captureArea).detailLine()->text(), ShortcutRow::recordingHint);

    // Another row's click takes the recording over.
    QTest::mouseClick(row(A::chooser).recordButton(), Qt::LeftButton);
    EXPECT_EQ(model.hotkeys.recordingRow(), A::chooser);
    // The row that lost the recording returns to its ordinary description and is dimmed like the
    // rest, since only one row records at a time.
    EXPECT_EQ(rowText(A::captureArea).detailLine()->text(), QStringLiteral("Drag a frame over any part of the screen"));
    EXPECT_EQ(row(A::captureArea).opacity(), ShortcutRow::dimmedOpacity);

    // A free combination ends the recording and is stored: code 40 with Ctrl and Alt becomes {40,
    // 0x900}, which reads as Ctrl + Alt + K. All rows return to full opacity.
    press(A::chooser, 40, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model.hotkeys.recordingRow(), std::nullopt);
    EXPECT_EQ(model.hotkeys.shortcut(A::chooser), (Shortcut{40, 0x900}));
    EXPECT_EQ(row(A::captureArea).opacity(), 1.0);
    EXPECT_EQ(row(A::chooser).recordButton()->accessibleName(), QStringLiteral("Ctrl + Alt + K"));
}

TEST_F(CapturePaneTest, AnotherPaneOrTheSetupGuideEndsOrDimsTheRowsRecording)
{
    open();
    // The setup guide shares the same recorder, so its recording dims the rows although none of
    // them is recording.
    model.hotkeys.beginRecording(Recorder::setup());
    EXPECT_EQ(row(A::chooser).opacity(), ShortcutRow::dimmedOpacity);

    // Clicking a row takes the recording from the guide, and leaving the pane then ends the row's
    // own recording, so no hidden row goes on catching keys.
    QTest::mouseClick(row(A::repeatCapture).recordButton(), Qt::LeftButton);
    EXPECT_FALSE(model.hotkeys.setupRecording());
    view->selectPane(SettingsPane::output);
    EXPECT_EQ(model.hotkeys.recordingRow(), std::nullopt);
}

TEST_F(CapturePaneTest, TheRecordingFrameSlidesIntoPlaceOrAppearsThereWhenMotionIsReduced)
{
    open();
    QTest::mouseClick(row(A::chooser).recordButton(), Qt::LeftButton);
    RecordingFrame* frame = row(A::chooser).recordingFrame();
    EXPECT_TRUE(frame->isVisible());
    // The frame lies 7 points beyond the caps on every side.
    const QRect keys(row(A::chooser).keys()->mapTo(&row(A::chooser), QPoint()), row(A::chooser).keys()->size());
    EXPECT_EQ(frame->frameRect().translated(frame->pos()), QRectF(keys).adjusted(-7, -7, 7, 7));
    // No time has passed on the model's clock, so the slide is still at its start. It is past
    // halfway but unfinished at 100 ms and done at 220 ms, which leaves room to tune the easing
    // without touching the test.
    EXPECT_EQ(frame->progress(), 0.0);
    model.clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(frame->progress(), 0.5);
    EXPECT_LT(frame->progress(), 1.0);
    model.clock.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(frame->progress(), 1.0);

    model.hotkeys.endRecording(Recorder::settings(A::chooser));
    EXPECT_FALSE(frame->isVisible());
    // Changed while the frame is hidden, so it applies to the next recording. The frame then
    // stands in place at once, with no advance of the clock.
    appearance.setReduceMotion(true);
    QTest::mouseClick(row(A::chooser).recordButton(), Qt::LeftButton);
    EXPECT_EQ(frame->progress(), 1.0);
}

TEST_F(CapturePaneTest, ThePasteRowSaysWhatPasteBackDoesAndWaitsInTheCautionColour)
{
    open();
    struct Case {
        bool on;
        bool allowed;
        const char* detail;
        const DynamicColor* colour;
    };
    // While paste-back is off, the permission makes no difference to the row, hence two cases with
    // the same text. Only on without permission gives the caution colour and starts the watch.
    const Case cases[] = {
        {false, false, "Off. The capture waits on the clipboard for Ctrl+V.", &Palette::textSecondary()},
        {false, true, "Off. The capture waits on the clipboard for Ctrl+V.", &Palette::textSecondary()},
        {true, true, "On. Pastes with Ctrl+V, except in terminals.", &Palette::textSecondary()},
        {true, false, "Needs the XTest extension, which this X server lacks", &SettingsPalette::caution()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // Each case sets both values, so nothing left over from the case before can decide the
        // result.
        model.prefs.setPasteIntoOrigin(c.on);
        model.pasteAccess.setAllowed(c.allowed);
        EXPECT_EQ(pane().afterCapture()->pasteRow()->detailLine()->text(), QString::fromUtf8(c.detail));
        EXPECT_EQ(&pane().afterCapture()->pasteRow()->detailLine()->color(), c.colour);
        EXPECT_EQ(pane().afterCapture()->pasteSwitch()->isOn(), c.on);
        EXPECT_EQ(pane().afterCapture()->isWatchingAccess(), c.on && !c.allowed);
    }
}

TEST_F(CapturePaneTest, HowPastingWorksSaysWhetherThisXServerTakesSyntheticKeys)
{
    CapturePane& p = open();
    auto* button = p.findChild<PasteInfoButton*>();
    ASSERT_NE(button, nullptr);
    const std::pair<bool, const char*> cases[] = {
        {true, "Paste-back needs the XTest extension of the X server, and this one has it."},
        {false, "Paste-back needs the XTest extension of the X server, which this one lacks."},
    };
    for (const auto& [takesKeys, access] : cases) {
        SCOPED_TRACE(access);
        // The answer is read when the info opens, so it is set before showInfo(), and the info is
        // closed at the end of each round so that the next one builds its text anew.
        model.pasteSystem.postingAllowed = takesKeys;
        button->control()->showInfo();
        ASSERT_NE(button->control()->info(), nullptr);
        QStringList texts;
        for (auto* block : button->control()->info()->findChildren<look::TextBlock*>())
            texts.append(block->text());
        // Exactly one block may contain the sentence. Should the check fail, the message lists
        // every text found, joined by bars.
        EXPECT_TRUE(texts.filter(QString::fromUtf8(access)).size() == 1) << qPrintable(texts.join(QLatin1Char('|')));
        EXPECT_TRUE(texts.filter(QStringLiteral("Accessibility")).isEmpty()) << "nothing asks on X11";
        button->control()->close();
    }
}

TEST_F(CapturePaneTest, WhileWaitingTheWatchNoticesTheGrantWithinASecondAndTurningOffEndsIt)
{
    CapturePane& p = open();
    model.pasteSystem.postingAllowed = false;
    // Turning the switch on is kept as the user's wish even though keys cannot be posted yet. The
    // row waits and the watch begins.
    QTest::mouseClick(p.afterCapture()->pasteSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model.prefs.pasteIntoOrigin());
    EXPECT_TRUE(p.afterCapture()->waitingForAccess());
    EXPECT_TRUE(p.afterCapture()->isWatchingAccess());

    // The first check finds nothing and the watch goes on. The grant comes just after it, so it
    // stays unnoticed for 999 ms and is seen on the next millisecond, when the second check falls
    // due.
    model.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(p.afterCapture()->isWatchingAccess());
    model.pasteSystem.postingAllowed = true;
    model.clock.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(model.pasteAccess.allowed());
    model.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(model.pasteAccess.allowed());
    EXPECT_FALSE(p.afterCapture()->isWatchingAccess());
    EXPECT_EQ(p.afterCapture()->pasteRow()->detailLine()->text(),
              QStringLiteral("On. Pastes with Ctrl+V, except in terminals."));

    // Declined again, then turned off while waiting: the watch ends and the last answer stays.
    model.pasteAccess.setAllowed(false);
    EXPECT_TRUE(p.afterCapture()->isWatchingAccess());
    QTest::mouseClick(p.afterCapture()->pasteSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.prefs.pasteIntoOrigin());
    EXPECT_FALSE(p.afterCapture()->isWatchingAccess());
    // The system would say yes by now, as postingAllowed is still true. The stored answer stays
    // false, which shows that turning paste-back off does not ask again.
    EXPECT_FALSE(model.pasteAccess.allowed());
}

TEST_F(CapturePaneTest, TurningPasteBackOnWhenKeysCanBePostedGoesStraightToOn)
{
    CapturePane& p = open();
    model.pasteSystem.postingAllowed = true;
    // Makes the stored answer out of date on purpose. The click has to ask the system itself, so
    // the row reaches On with no advance of the clock and no watch.
    model.pasteAccess.setAllowed(false);
    QTest::mouseClick(p.afterCapture()->pasteSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model.pasteAccess.allowed());
    EXPECT_FALSE(p.afterCapture()->isWatchingAccess());
    EXPECT_EQ(p.afterCapture()->pasteRow()->detailLine()->text(),
              QStringLiteral("On. Pastes with Ctrl+V, except in terminals."));
}

TEST_F(CapturePaneTest, ThePositionChoiceNamesEachPlaceAndMarksOnlyTheCurrentOne)
{
    CapturePane& p = open();
    struct Case {
        NotePosition position;
        const char* name;
    };
    for (const Case& c : {Case{NotePosition::left, "Top left"}, Case{NotePosition::center, "Top center"},
                          Case{NotePosition::right, "Top right"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.afterCapture()->positionButton(c.position)->accessibleName(), QString::fromUtf8(c.name));
        EXPECT_EQ(p.afterCapture()->positionButton(c.position)->isChecked(), c.position == NotePosition::right);
    }
    QTest::mouseClick(p.afterCapture()->positionButton(NotePosition::left), Qt::LeftButton);
    EXPECT_EQ(model.prefs.notePosition(), NotePosition::left);
    EXPECT_TRUE(p.afterCapture()->positionButton(NotePosition::left)->isSelected());
    EXPECT_FALSE(p.afterCapture()->positionButton(NotePosition::right)->isSelected());
    // Created after the first click, so it counts only the second one. Clicking the current place
    // writes it again and leaves the button checked, where an ordinary checkable button would
    // switch itself off.
    QSignalSpy writes(&model.prefs, &prefs::Preferences::notePositionChanged);
    QTest::mouseClick(p.afterCapture()->positionButton(NotePosition::left), Qt::LeftButton);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(p.afterCapture()->positionButton(NotePosition::left)->isChecked());

    QTest::mouseClick(p.afterCapture()->confirmationSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.prefs.confirmation());
}

TEST(NotePositionGlyphTest, TheBarSitsTwoAndAHalfFromTheTopAndFromEitherSide)
{
    // The three bars share a width of 5.5 and a height of 2 in a glyph 18 wide: the right one ends
    // at 10 + 5.5 = 15.5, which leaves 2.5, and the centred one starts at (18 - 5.5) / 2 = 6.25.
    EXPECT_EQ(notePositionBar(NotePosition::left), QRectF(2.5, 2.5, 5.5, 2));
    EXPECT_EQ(notePositionBar(NotePosition::center), QRectF(6.25, 2.5, 5.5, 2));
    EXPECT_EQ(notePositionBar(NotePosition::right), QRectF(10, 2.5, 5.5, 2));
}

} // namespace
