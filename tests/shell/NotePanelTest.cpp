/*
 * Checks the small note panel that reports on captures, from its geometry to its timing. Placement
 * and thumbnail scaling are tested as plain calculations; the rest runs a real panel against a
 * fake clock and a pointer position the tests choose. A transient note counts down four seconds
 * while the pointer is away, and a sticky one stays until its file arrives or it is closed. A
 * usage note waits in a single slot, usageWaiting, and takes the panel when the note before it has
 * gone.
 */
#include "shell/NotePanel.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeFileReveal.h"
#include "fakes/FakeNoteWindows.h"
#include "fakes/FakePointerWatch.h"
#include "look/LookFixture.h"
#include "look/PawMark.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "platform/StoredKeys.h"
#include "services/UsageReporter.h"
#include "shell/NotePlacement.h"
#include "shell/NoteWidgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace shell;
using prefs::NotePosition;
using namespace std::chrono_literals;

namespace {

struct PlacementCase {
    const char* what;
    QRect available;
    NotePosition position;
    QPoint expected;
};

class NotePlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(NotePlacementTest, StandsTwelvePointsBelowTheTopByItsPosition)
{
    const PlacementCase& c = GetParam();
    // The full screen reaches 24 points above the available area. A placement measured from the
    // wrong rectangle would therefore miss the expected position.
    const NoteScreen screen{c.available.adjusted(0, -24, 0, 0), c.available};
    EXPECT_EQ(notePlacement(screen, c.position, QSize(370, 64)), QRect(c.expected, QSize(370, 64))) << c.what;
}

// The side margin is 20 and the top margin 12. On a 1440 wide screen, centre is (1440 - 370) / 2 =
// 535 and right is 1440 - 370 - 20 = 1050. A width of 1441 gives 535.5, rounded to 536, and on the
// screen starting at -1441 the centre is -905.5, rounded to -906.
INSTANTIATE_TEST_SUITE_P(
    Positions, NotePlacementTest,
    testing::Values(
        PlacementCase{"left on a screen at the origin", QRect(0, 24, 1440, 876), NotePosition::left, {20, 36}},
        PlacementCase{"centre of an even width", QRect(0, 24, 1440, 876), NotePosition::center, {535, 36}},
        PlacementCase{
            "centre of an odd width rounds the half up", QRect(0, 24, 1441, 876), NotePosition::center, {536, 36}},
        PlacementCase{"right on a screen at the origin", QRect(0, 24, 1440, 876), NotePosition::right, {1050, 36}},
        PlacementCase{"left on a screen to the right", QRect(1440, 0, 1920, 1080), NotePosition::left, {1460, 12}},
        PlacementCase{"centre on a screen to the right", QRect(1440, 0, 1920, 1080), NotePosition::center, {2215, 12}},
        PlacementCase{"right on a screen to the right", QRect(1440, 0, 1920, 1080), NotePosition::right, {2970, 12}},
        PlacementCase{"left on a screen to the left, below a panel",
                      QRect(-1280, 1104, 1280, 1000),
                      NotePosition::left,
                      {-1260, 1116}},
        PlacementCase{"centre at a negative offset rounds the half away from zero",
                      QRect(-1441, 0, 1441, 900),
                      NotePosition::center,
                      {-906, 12}},
        PlacementCase{"right on a screen above", QRect(0, -900, 1440, 900), NotePosition::right, {1050, -888}}));

TEST(NoteScreen, IsTheFirstScreenUnderThePointerElseThePrimaryOne)
{
    const std::vector<NoteScreen> screens{{QRect(0, 0, 1440, 900), QRect(0, 24, 1440, 876), 1},
                                          {QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080), 2}};
    EXPECT_EQ(noteScreen(screens, 0, QPoint(1500, 10))->pixelRatio, 2);
    // This point lies above the available area, which starts at 24, but inside the full screen.
    // The pointer is thus matched against the full rectangle.
    EXPECT_EQ(noteScreen(screens, 0, QPoint(10, 10))->pixelRatio, 1);
    EXPECT_EQ(noteScreen(screens, 1, QPoint(-50, -50))->pixelRatio, 2) << "no screen under the pointer";
    // With no screens the primary index is -1, and the answer is empty instead of an index into
    // nothing.
    EXPECT_FALSE(noteScreen({}, -1, QPoint(0, 0)).has_value());
}

TEST(NoteThumbnail, IsScaledOnceToFillItsFrameAtThePixelRatio)
{
    // Red and blue ends that a fill of 62 × 42 crops away; green in between.
    QImage picture(1000, 400, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
            picture.setPixel(999 - x, y, qRgb(0, 0, 255));
        }
    // At ratio 2 the 62 × 42 frame needs 124 × 84 pixels. Filling it scales by 84 / 400 = 0.21, so
    // the width becomes 210 and 43 pixels fall away on each side. The coloured ends are 200 × 0.21
    // = 42 pixels wide, so they just disappear.
    const NoteThumbnail thumbnail(picture, 2);
    EXPECT_EQ(thumbnail.image().size(), QSize(124, 84));
    EXPECT_EQ(thumbnail.image().devicePixelRatio(), 2);
    for (const QPoint p : {QPoint(0, 0), QPoint(123, 0), QPoint(0, 83), QPoint(123, 83), QPoint(62, 42)})
        EXPECT_EQ(QColor(thumbnail.image().pixel(p)), QColor(Qt::green)) << p.x() << "," << p.y();
}

// Members are built in the order they are declared. The clock and the fakes must stay above the
// panel, and the defaults and clock above the reporter, because those are passed to the
// constructors.
class NotePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The panel asks this function for the pointer, so a test moves it by assigning pointerAt,
        // without touching the real cursor.
        notes.pointer = [this] { return pointerAt; };
    }

    Note note(const QString& title = QStringLiteral("Copied and saved"))
    {
        Note view;
        view.title = title;
        view.dismiss = notes.dismissAction();
        return view;
    }

    // The pointer moves onto the note and off it again, as the window system reports it.
    void enterNote()
    {
        // The event goes straight to the current content, so a note must be on screen: content is
        // null once the note has hidden.
        QWidget* w = notes.content();
        const QPointF local(10, 10);
        QEnterEvent e(local, local, QPointF(w->mapToGlobal(local.toPoint())));
        QApplication::sendEvent(w, &e);
    }
    void leaveNote()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(notes.content(), &e);
    }

    bool visible() const { return notes.panel()->isVisible(); }

    InstalledAppearance desktop;
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    fakes::FakeFileReveal files;
    fakes::FakeNoteWindows windows;
    NotePanel notes{clock, outside, files, windows};
    // Far away from the notes, so that by default a transient note starts its countdown at once.
    QPoint pointerAt{-5000, -5000};
    // Launched long ago, so that a check-in goes out once the statistics are explained.
    fakes::FakeDefaults defaults{QJsonObject{{platform::stored::usageFirstLaunch.name, 0.0}}};
    int deliveries = 0;
    // The sender just counts. It never calls the completion function it is given, so no check-in
    // is ever reported as delivered.
    UsageReporter usage{defaults,
                        QStringLiteral("1.0"),
                        clock,
                        {},
                        [this](const services::UsageReport&, QObject*, std::function<void(bool)>) { ++deliveries; }};
};

TEST_F(NotePanelTest, ThePanelNeverTakesTheFocusAndIsMarkedBeforeItFirstShows)
{
    QWidget* panel = notes.panel();
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // No note has been shown in this test, so the single mark belongs to the panel's preparation
    // and not to a first appearance.
    ASSERT_EQ(windows.marks.size(), 1u);
    EXPECT_EQ(windows.marks[0].window, panel);
    EXPECT_FALSE(windows.marks[0].wasVisible);
}

TEST_F(NotePanelTest, ATransientNoteHidesFourSecondsAfterItAppearsAwayFromThePointer)
{
    notes.show(note(), true);
    EXPECT_TRUE(visible());
    // The two steps of 3999 ms and 1 ms pin the limit to exactly four seconds.
    clock.advance(3999ms);
    EXPECT_TRUE(visible());
    clock.advance(1ms);
    EXPECT_FALSE(visible());
    EXPECT_EQ(notes.content(), nullptr);
}

TEST_F(NotePanelTest, ANoteUnderThePointerCountsDownOnlyAfterThePointerLeavesAndThenInFull)
{
    // The note's place is known only once it is shown: put the pointer there and show it again.
    notes.show(note(), true);
    pointerAt = notes.frame().center();
    // No enter event is sent before this second show. The note counts as hovered because the
    // pointer's position is checked as it appears.
    notes.show(note(), true);
    EXPECT_TRUE(notes.isHovered());
    clock.advance(10s);
    EXPECT_TRUE(visible()) << "no countdown while hovered";

    leaveNote();
    clock.advance(3s);
    enterNote();
    clock.advance(10s);
    EXPECT_TRUE(visible()) << "entering stops the countdown";
    leaveNote();
    // One second of the earlier countdown was left when the pointer came back. A resumed countdown
    // would have hidden the note by now; a restarted one still has a second to go.
    clock.advance(3s);
    EXPECT_TRUE(visible()) << "leaving again starts a full 4 s";
    clock.advance(1s);
    EXPECT_FALSE(visible());
}

TEST_F(NotePanelTest, ANewNoteCancelsTheCountdownOfTheOneItReplaces)
{
    notes.show(note(QStringLiteral("first")), true);
    clock.advance(3s);
    notes.show(note(QStringLiteral("second")), true);
    // Six seconds after the first note appeared its own countdown would have ended at four, but
    // the second note runs until seven.
    clock.advance(3s);
    EXPECT_TRUE(visible());
    clock.advance(1s);
    EXPECT_FALSE(visible());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(NotePanelTest, AStickyCaptureNoteWaitsForItsFileThenCountsDown)
{
    Note view = note();
    view.button = std::make_shared<NoteButton>(QStringLiteral("Show in Files"));
    // The number 7 identifies the capture whose file is awaited. The pending entry and the view
    // share one button object, which is how a file that arrives later can enable the button
    // already on screen.
    notes.show(view, false, {NotePanel::PendingFile{7, view.button}, nullptr});
    auto* action = qobject_cast<NoteWidget*>(notes.content())->actionButton();
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    clock.advance(60s);
    EXPECT_TRUE(visible()) << "a sticky note stays";

    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/Quillbox/Quillbox 2026-03-14 09.26.53.png"));
    // A file with another number must change nothing: the button stays off and the note goes on
    // waiting for 7.
    notes.attachSavedFile(6, file, {});
    EXPECT_FALSE(action->isEnabled()) << "the file of another capture";
    EXPECT_TRUE(notes.pendingFile().has_value());

    notes.attachSavedFile(7, file, {});
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(notes.pendingFile().has_value());
    // Attaching the file turns the sticky note into a transient one. The four seconds run from
    // this moment, not from when the note was shown a minute earlier.
    EXPECT_TRUE(notes.isTransient());
    clock.advance(4s);
    EXPECT_FALSE(visible());
}

TEST_F(NotePanelTest, TheFollowUpButtonDismissesTheNoteThenRevealsTheFile)
{
    Note view = note();
    view.button = std::make_shared<NoteButton>(QStringLiteral("Show in Files"));
    notes.show(view, false, {NotePanel::PendingFile{3, view.button}, nullptr});
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/data/shots/Quillbox 2026-03-14 09.26.53.png"));
    notes.attachSavedFile(3, file, capture::CaptureFolder{QStringLiteral("/data/shots")});
    // The click closes the note and passes on both the file and the folder given with it.
    qobject_cast<NoteWidget*>(notes.content())->actionButton()->click();
    EXPECT_FALSE(visible());
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].file, file);
    EXPECT_EQ(files.calls[0].folder, QUrl::fromLocalFile(QStringLiteral("/data/shots")));
}

TEST_F(NotePanelTest, ALateFileAfterTheNoteWasClosedAttachesToNothing)
{
    Note view = note();
    view.button = std::make_shared<NoteButton>(QStringLiteral("Show in Files"));
    notes.show(view, false, {NotePanel::PendingFile{2, view.button}, nullptr});
    qobject_cast<NoteWidget*>(notes.content())->closeButton()->click();
    EXPECT_FALSE(visible());
    // The number still matches, so it is the closing that must have dropped the pending entry. The
    // test keeps its own share of the button and can ask it after the widget has gone.
    notes.attachSavedFile(2, QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), {});
    EXPECT_FALSE(view.button->hasAction());
    EXPECT_FALSE(visible());
}

TEST_F(NotePanelTest, MarkUpStandsOnlyBeforeAFollowUpButtonAndDismissesFirst)
{
    std::vector<QString> order;
    Note view = note();
    // This replaces the panel's own dismiss action with one that just records. The note therefore
    // stays up, and both buttons can be clicked on the same widget below.
    view.dismiss = [&] { order.push_back(QStringLiteral("dismiss")); };
    view.markUp = [&] { order.push_back(QStringLiteral("markUp")); };
    notes.show(view, true);
    // A mark-up action alone brings no button; it needs a follow-up button to stand beside.
    EXPECT_EQ(qobject_cast<NoteWidget*>(notes.content())->markUpButton(), nullptr);

    view.button = std::make_shared<NoteButton>(QStringLiteral("Copy Again"),
                                               [&] { order.push_back(QStringLiteral("copy")); });
    notes.show(view, true);
    auto* widget = qobject_cast<NoteWidget*>(notes.content());
    ASSERT_NE(widget->markUpButton(), nullptr);
    EXPECT_EQ(widget->markUpButton()->text(), QStringLiteral("Mark Up"));
    EXPECT_LT(widget->markUpButton()->x(), widget->actionButton()->x());
    widget->markUpButton()->click();
    widget->actionButton()->click();
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("dismiss"), QStringLiteral("markUp"),
                                           QStringLiteral("dismiss"), QStringLiteral("copy")}));
}

TEST_F(NotePanelTest, TheDetailLineIsLeftOutWhenEmptyAndStopsAfterThreeLines)
{
    notes.show(note(), true);
    EXPECT_EQ(qobject_cast<NoteWidget*>(notes.content())->detailText(), nullptr);
    const int titleOnly = notes.frame().height();

    Note one = note();
    one.detail = QStringLiteral("Quillbox 2026-03-14 09.26.53.png");
    notes.show(one, true);
    const int oneLine = notes.frame().height();
    EXPECT_GT(oneLine, titleOnly);

    // Shows a note with a 30 character sentence repeated and returns its height. 30 and 90 repeats
    // make 900 and 2700 characters, both far beyond three lines, so equal heights prove the cap.
    const auto heightWith = [&](int repeats) {
        Note many = note();
        many.detail = QString(QStringLiteral("A detail that goes on and on. ")).repeated(repeats);
        notes.show(many, true);
        return notes.frame().height();
    };
    const int long1 = heightWith(30);
    EXPECT_EQ(heightWith(90), long1) << "no more than three lines, however long";
    auto* detail = qobject_cast<NoteWidget*>(notes.content())->detailText();
    // The tolerance of 3 leaves room for rounding between the font's fractional line height and
    // whole pixels.
    EXPECT_NEAR(detail->height(), 3 * QFontMetricsF(detail->textFont()).height(), 3);
    EXPECT_EQ(notes.frame().width(), NoteWidget::width);
}

TEST_F(NotePanelTest, ThePawMarkStandsAtTheLeadingEdgeOnlyWithoutAThumbnail)
{
    notes.show(note(), true);
    auto marks = notes.content()->findChildren<look::PawMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->markSize(), 20);
    EXPECT_EQ(marks[0]->width(), 30);

    Note withPicture = note();
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    withPicture.thumbnail.emplace(picture, 1);
    notes.show(withPicture, true);
    auto* widget = notes.content();
    marks = widget->findChildren<look::PawMark*>();
    // The mark moves instead of vanishing: a picture takes the leading edge, and a smaller mark,
    // 18 instead of 20, goes beside the close button.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->markSize(), 18);
    auto* close = qobject_cast<NoteWidget*>(widget)->closeButton();
    EXPECT_LT(marks[0]->x(), close->x()) << "just before the close button";
    EXPECT_EQ(close->size(), QSize(22, 22));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Dismiss"));
    auto thumbnails = widget->findChildren<NoteThumbnailView*>();
    ASSERT_EQ(thumbnails.size(), 1);
    EXPECT_EQ(thumbnails[0]->size(), QSize(62, 42));
    EXPECT_EQ(thumbnails[0]->x(), 10);
}

TEST_F(NotePanelTest, TheUsageNoteWaitsBehindANoteAndAppearsWhenItHasCountedDown)
{
    notes.show(note(), true);
    notes.usageWaiting = &usage;
    // The request is made while a note is on screen, so it leaves the reporter in the slot. The
    // end of the countdown must then bring the usage note up without a second request.
    notes.showUsageNote();
    EXPECT_FALSE(notes.showingUsageNote()) << "queued behind the note on screen";

    clock.advance(4s);
    EXPECT_TRUE(visible());
    EXPECT_TRUE(notes.showingUsageNote());
    EXPECT_NE(qobject_cast<UsageNoteView*>(notes.content()), nullptr);
    EXPECT_EQ(notes.panel()->width(), UsageNoteView::width);
    clock.advance(60s);
    EXPECT_TRUE(visible()) << "the usage note has no countdown";
}

TEST_F(NotePanelTest, TheUsageNoteNeverAppearsWhileTheOwnerSaysNo)
{
    bool may = false;
    // The condition is asked again on each request. A refusal keeps the reporter waiting, unlike
    // switched-off sharing, which empties the slot.
    notes.canShowUsageNote = [&] { return may; };
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notes.usageWaiting, &usage) << "still queued";
    may = true;
    notes.showUsageNote();
    EXPECT_TRUE(notes.showingUsageNote());
}

TEST_F(NotePanelTest, TheUsageNoteIsDroppedWhenSharingIsOffOrAlreadyExplained)
{
    usage.setEnabled(false);
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notes.usageWaiting, nullptr);

    // Sharing is turned on again so that the stored "explained" flag is the sole reason for the
    // second drop.
    usage.setEnabled(true);
    defaults.setValue(platform::stored::usageExplained.name, true);
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notes.usageWaiting, nullptr);
}

TEST_F(NotePanelTest, ANoteOverTheUsageNoteSendsItBackToTheQueue)
{
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    ASSERT_TRUE(notes.showingUsageNote());
    // Replacing the usage note must put its reporter back into the slot, because nothing in this
    // test asks for it again.
    notes.show(note(), true);
    EXPECT_FALSE(notes.showingUsageNote());
    clock.advance(4s);
    EXPECT_TRUE(notes.showingUsageNote()) << "back after the note has gone";

    notes.show(note(), false);
    // A sticky note has no countdown, so this covers the other way a note can end.
    notes.dismissNote();
    EXPECT_TRUE(notes.showingUsageNote()) << "also after a dismissed note";
}

TEST_F(NotePanelTest, DoneExplainsChecksInAndEmptiesTheQueue)
{
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    qobject_cast<UsageNoteView*>(notes.content())->doneButton()->click();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notes.usageWaiting, nullptr);
    EXPECT_EQ(defaults.boolValue(platform::stored::usageExplained.name), true);
    // The check-in is counted after posted events have been delivered, as it may be queued rather
    // than sent inside the click.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deliveries, 1);
    // Another note comes and goes to prove that the slot is empty, since a waiting usage note
    // would appear at this point.
    notes.show(note(), true);
    clock.advance(4s);
    EXPECT_FALSE(visible()) << "the usage note does not come back";
}

TEST_F(NotePanelTest, TheUsageSwitchFollowsAndSetsSharing)
{
    notes.usageWaiting = &usage;
    notes.showUsageNote();
    auto* view = qobject_cast<UsageNoteView*>(notes.content());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->shareSwitch()->isOn());
    EXPECT_TRUE(view->explanation()->text().endsWith(QStringLiteral("Never screenshots.")));

    view->shareSwitch()->click();
    EXPECT_FALSE(usage.enabled());
    EXPECT_EQ(defaults.boolValue(platform::stored::shareUsage.name), false);
    EXPECT_EQ(defaults.boolValue(platform::stored::usageExplained.name), true) << "changing the switch explains it too";
    EXPECT_EQ(view->explanation()->text(), UsageNoteView::explanationOff);

    // The change now comes from the reporter's side. The note is still open after the click on its
    // switch, so the same view must update itself.
    usage.setEnabled(true);
    EXPECT_TRUE(view->shareSwitch()->isOn()) << "follows the reporter";
    EXPECT_EQ(view->explanation()->text(), UsageNoteView::explanationOn);
}

TEST_F(NotePanelTest, HidingStopsTheCountdownAndKeepsTheQueue)
{
    // The last argument carries no pending file but does carry a setup action, which gives hide
    // something to clear.
    notes.show(note(), true, {std::nullopt, [] {}});
    notes.usageWaiting = &usage;
    notes.hide();
    // Although a reporter is waiting, hiding does not bring up the usage note, whereas dismissing
    // a note does.
    EXPECT_FALSE(visible());
    EXPECT_FALSE(notes.isCountingDown());
    EXPECT_FALSE(bool(notes.pendingSetupAction()));
    EXPECT_EQ(notes.usageWaiting, &usage);
}

} // namespace
