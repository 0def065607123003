/*
 * Exercises the notices shown after a capture: where they stand, how long they stay and what their
 * buttons do. Pure geometry and thumbnail tests come first, followed by tests on a live panel
 * whose time and pointer are under the test's control. Each show replaces the current content and
 * settles whether a countdown runs; hovering, a late file, a dismissal or a plain hide then
 * changes that state. The usage note has lower priority and waits in usageWaiting until the panel
 * is free and its conditions hold.
 */
#include "shell/Notices.h"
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
#include "shell/NoticeWidgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace shell;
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
    // Moving the top edge up by 24 gives a full screen taller than its available area, which shows
    // that the distance from the top is taken from the available one.
    const NoteScreen screen{c.available.adjusted(0, -24, 0, 0), c.available};
    EXPECT_EQ(notePlacement(screen, c.position, QSize(370, 64)), QRect(c.expected, QSize(370, 64))) << c.what;
}

// With a notice 370 wide, the screen starting at 1440 gives 1440 + 20 = 1460 on the left, 1440 +
// (1920 - 370) / 2 = 2215 in the centre and 3360 - 370 - 20 = 2970 on the right. The top is 12
// below the available area, so -900 becomes -888. Halves round away from zero: 535.5 to 536,
// -905.5 to -906.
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
    // The height of 10 falls in the strip above the available area, so finding the first screen
    // here depends on its full rectangle.
    EXPECT_EQ(noteScreen(screens, 0, QPoint(10, 10))->pixelRatio, 1);
    // The second argument is the index of the primary screen. It decides when the pointer is on
    // neither screen.
    EXPECT_EQ(noteScreen(screens, 1, QPoint(-50, -50))->pixelRatio, 2) << "no screen under the pointer";
    EXPECT_FALSE(noteScreen({}, -1, QPoint(0, 0)).has_value());
}

TEST(NoticeThumbnail, IsScaledOnceToFillItsFrameAtThePixelRatio)
{
    // Red and blue ends that a fill of 62 × 42 crops away; green in between.
    QImage picture(1000, 400, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
            picture.setPixel(999 - x, y, qRgb(0, 0, 255));
        }
    // The larger of the two factors, 124 / 1000 and 84 / 400, has to win for the picture to fill
    // the frame. At 0.21 it is 210 pixels wide and loses 43 on each side, one more than the 42
    // pixels of red or blue. A picture squeezed to fit would show those colours in the corners.
    const NoticeThumbnail thumbnail(picture, 2);
    EXPECT_EQ(thumbnail.image().size(), QSize(124, 84));
    EXPECT_EQ(thumbnail.image().devicePixelRatio(), 2);
    for (const QPoint p : {QPoint(0, 0), QPoint(123, 0), QPoint(0, 83), QPoint(123, 83), QPoint(62, 42)})
        EXPECT_EQ(QColor(thumbnail.image().pixel(p)), QColor(Qt::green)) << p.x() << "," << p.y();
}

// Declaration order matters in this fixture: the notices take the clock and three fakes in their
// constructor, and the reporter takes the defaults and the clock, so those members have to exist
// first.
class NoticesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Reads pointerAt anew on each call, so an assignment in the middle of a test takes effect
        // at the next check.
        notices.pointer = [this] { return pointerAt; };
    }

    NoticeView note(const QString& title = QStringLiteral("Copied and saved"))
    {
        NoticeView view;
        view.title = title;
        // Follow-up and mark-up buttons run this action before their own, so a view built here
        // closes when one of them is clicked.
        view.dismiss = notices.dismissAction();
        return view;
    }

    // The pointer moves onto the note and off it again, as the window system reports it.
    void enterNote()
    {
        // Requires a notice on screen, as there is no content to send the event to after hiding.
        // The real cursor stays where it is.
        QWidget* w = notices.content();
        const QPointF local(10, 10);
        QEnterEvent e(local, local, QPointF(w->mapToGlobal(local.toPoint())));
        QApplication::sendEvent(w, &e);
    }
    void leaveNote()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(notices.content(), &e);
    }

    bool visible() const { return notices.panel()->isVisible(); }

    InstalledAppearance desktop;
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    fakes::FakeFileReveal files;
    fakes::FakeNoteWindows windows;
    Notices notices{clock, outside, files, windows};
    // A place well clear of the notices, so they start out unhovered unless a test moves the
    // pointer.
    QPoint pointerAt{-5000, -5000};
    // Launched long ago, so that a check-in goes out once the statistics are explained.
    fakes::FakeDefaults defaults{QJsonObject{{platform::stored::usageFirstLaunch.name, 0.0}}};
    int deliveries = 0;
    // The sending function counts calls and ignores its completion callback, so tests can see that
    // a check-in was attempted but not that it succeeded.
    UsageReporter usage{defaults,
                        QStringLiteral("1.0"),
                        clock,
                        {},
                        [this](const services::UsageReport&, QObject*, std::function<void(bool)>) { ++deliveries; }};
};

TEST_F(NoticesTest, ThePanelNeverTakesTheFocusAndIsMarkedBeforeItFirstShows)
{
    QWidget* panel = notices.panel();
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // The mark must already exist although this test has shown nothing, and it must have been made
    // while the panel was hidden.
    ASSERT_EQ(windows.marks.size(), 1u);
    EXPECT_EQ(windows.marks[0].window, panel);
    EXPECT_FALSE(windows.marks[0].wasVisible);
}

TEST_F(NoticesTest, ATransientNoteHidesFourSecondsAfterItAppearsAwayFromThePointer)
{
    notices.show(note(), true);
    EXPECT_TRUE(visible());
    clock.advance(3999ms);
    EXPECT_TRUE(visible());
    // The last millisecond completes the four seconds; the step before it proves that the notice
    // does not go early.
    clock.advance(1ms);
    EXPECT_FALSE(visible());
    EXPECT_EQ(notices.content(), nullptr);
}

TEST_F(NoticesTest, ANoteUnderThePointerCountsDownOnlyAfterThePointerLeavesAndThenInFull)
{
    // The note's place is known only once it is shown: put the pointer there and show it again.
    notices.show(note(), true);
    pointerAt = notices.frame().center();
    // Showing again with the pointer already in place covers hovering without an enter event, as
    // when a notice appears beneath a resting pointer.
    notices.show(note(), true);
    EXPECT_TRUE(notices.isHovered());
    clock.advance(10s);
    EXPECT_TRUE(visible()) << "no countdown while hovered";

    leaveNote();
    clock.advance(3s);
    enterNote();
    clock.advance(10s);
    EXPECT_TRUE(visible()) << "entering stops the countdown";
    leaveNote();
    // After the first leave three seconds were used up. Still being visible three seconds after
    // the second leave rules out a countdown that carries on from where it stopped.
    clock.advance(3s);
    EXPECT_TRUE(visible()) << "leaving again starts a full 4 s";
    clock.advance(1s);
    EXPECT_FALSE(visible());
}

TEST_F(NoticesTest, ANewNoteCancelsTheCountdownOfTheOneItReplaces)
{
    notices.show(note(QStringLiteral("first")), true);
    clock.advance(3s);
    notices.show(note(QStringLiteral("second")), true);
    // At this point six seconds have passed since the first notice and three since the second. A
    // countdown left over from the first would have closed the panel two seconds ago.
    clock.advance(3s);
    EXPECT_TRUE(visible());
    clock.advance(1s);
    EXPECT_FALSE(visible());
    // Checks that the replaced countdown was really cancelled and did not just fire without
    // effect.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(NoticesTest, AStickyCaptureNoteWaitsForItsFileThenCountsDown)
{
    NoticeView view = note();
    view.button = std::make_shared<NoticeButton>(QStringLiteral("Show in Files"));
    // Button and pending entry point to the same object. It has no action yet, so its widget is
    // off, and giving it one when file 7 arrives turns the widget on.
    notices.show(view, false, {Notices::PendingFile{7, view.button}, nullptr});
    auto* action = qobject_cast<NoticeWidget*>(notices.content())->actionButton();
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    clock.advance(60s);
    EXPECT_TRUE(visible()) << "a sticky note stays";

    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/Quillbox/Quillbox 2026-03-14 09.26.53.png"));
    // The file of capture 6 must not be tied to the notice for capture 7, or the button would
    // reveal the wrong picture.
    notices.attachSavedFile(6, file, {});
    EXPECT_FALSE(action->isEnabled()) << "the file of another capture";
    EXPECT_TRUE(notices.pendingFile().has_value());

    notices.attachSavedFile(7, file, {});
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(notices.pendingFile().has_value());
    // The arrival ends the sticky state and clears the pending entry, and a fresh four seconds
    // start here.
    EXPECT_TRUE(notices.isTransient());
    clock.advance(4s);
    EXPECT_FALSE(visible());
}

TEST_F(NoticesTest, TheFollowUpButtonDismissesTheNoteThenRevealsTheFile)
{
    NoticeView view = note();
    view.button = std::make_shared<NoticeButton>(QStringLiteral("Show in Files"));
    notices.show(view, false, {Notices::PendingFile{3, view.button}, nullptr});
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/data/shots/Quillbox 2026-03-14 09.26.53.png"));
    notices.attachSavedFile(3, file, capture::CaptureFolder{QStringLiteral("/data/shots")});
    qobject_cast<NoticeWidget*>(notices.content())->actionButton()->click();
    EXPECT_FALSE(visible());
    // Stops the test when nothing was recorded, because the next lines read the first entry.
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].file, file);
    EXPECT_EQ(files.calls[0].folder, QUrl::fromLocalFile(QStringLiteral("/data/shots")));
}

TEST_F(NoticesTest, ALateFileAfterTheNoteWasClosedAttachesToNothing)
{
    NoticeView view = note();
    view.button = std::make_shared<NoticeButton>(QStringLiteral("Show in Files"));
    notices.show(view, false, {Notices::PendingFile{2, view.button}, nullptr});
    qobject_cast<NoticeWidget*>(notices.content())->closeButton()->click();
    EXPECT_FALSE(visible());
    // Number 2 was the awaited one, but closing the notice ended the wait. The file must neither
    // give the button an action nor bring the panel back.
    notices.attachSavedFile(2, QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), {});
    EXPECT_FALSE(view.button->hasAction());
    EXPECT_FALSE(visible());
}

TEST_F(NoticesTest, MarkUpStandsOnlyBeforeAFollowUpButtonAndDismissesFirst)
{
    std::vector<QString> order;
    NoticeView view = note();
    view.dismiss = [&] { order.push_back(QStringLiteral("dismiss")); };
    view.markUp = [&] { order.push_back(QStringLiteral("markUp")); };
    notices.show(view, true);
    EXPECT_EQ(qobject_cast<NoticeWidget*>(notices.content())->markUpButton(), nullptr);

    view.button = std::make_shared<NoticeButton>(QStringLiteral("Copy Again"), [&] { order.push_back("copy"); });
    notices.show(view, true);
    auto* widget = qobject_cast<NoticeWidget*>(notices.content());
    ASSERT_NE(widget->markUpButton(), nullptr);
    EXPECT_EQ(widget->markUpButton()->text(), QStringLiteral("Mark Up"));
    EXPECT_LT(widget->markUpButton()->x(), widget->actionButton()->x());
    widget->markUpButton()->click();
    widget->actionButton()->click();
    // Each button runs dismiss first and its own action second, so an action begins with the
    // notice already told to go.
    EXPECT_EQ(order, (std::vector<QString>{"dismiss", "markUp", "dismiss", "copy"}));
}

TEST_F(NoticesTest, TheDetailLineIsLeftOutWhenEmptyAndStopsAfterThreeLines)
{
    notices.show(note(), true);
    EXPECT_EQ(qobject_cast<NoticeWidget*>(notices.content())->detailText(), nullptr);
    const int titleOnly = notices.frame().height();

    NoticeView one = note();
    one.detail = QStringLiteral("Quillbox 2026-03-14 09.26.53.png");
    notices.show(one, true);
    const int oneLine = notices.frame().height();
    EXPECT_GT(oneLine, titleOnly);

    // Both lengths used below, 30 × 30 = 900 and 90 × 30 = 2700 characters, overflow three lines.
    // The height must not grow between them.
    const auto heightWith = [&](int repeats) {
        NoticeView many = note();
        many.detail = QString(QStringLiteral("A detail that goes on and on. ")).repeated(repeats);
        notices.show(many, true);
        return notices.frame().height();
    };
    const int long1 = heightWith(30);
    EXPECT_EQ(heightWith(90), long1) << "no more than three lines, however long";
    auto* detail = qobject_cast<NoticeWidget*>(notices.content())->detailText();
    // Whole-pixel layout can differ slightly from three times the fractional font height, hence
    // the margin of 3.
    EXPECT_NEAR(detail->height(), 3 * QFontMetricsF(detail->textFont()).height(), 3);
    EXPECT_EQ(notices.frame().width(), NoticeWidget::width);
}

TEST_F(NoticesTest, ThePawMarkStandsAtTheLeadingEdgeOnlyWithoutAThumbnail)
{
    notices.show(note(), true);
    auto marks = notices.content()->findChildren<look::PawMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->markSize(), 20);
    EXPECT_EQ(marks[0]->width(), 30);

    NoticeView withPicture = note();
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    withPicture.thumbnail.emplace(picture, 1);
    notices.show(withPicture, true);
    auto* widget = notices.content();
    marks = widget->findChildren<look::PawMark*>();
    // There is still exactly one mark with a picture present, so it has changed place and size
    // rather than being added a second time.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->markSize(), 18);
    auto* close = qobject_cast<NoticeWidget*>(widget)->closeButton();
    EXPECT_LT(marks[0]->x(), close->x()) << "just before the close button";
    EXPECT_EQ(close->size(), QSize(22, 22));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Dismiss"));
    auto thumbnails = widget->findChildren<NoticeThumbnailView*>();
    ASSERT_EQ(thumbnails.size(), 1);
    EXPECT_EQ(thumbnails[0]->size(), QSize(62, 42));
    EXPECT_EQ(thumbnails[0]->x(), 10);
}

TEST_F(NoticesTest, TheUsageNoteWaitsBehindANoteAndAppearsWhenItHasCountedDown)
{
    notices.show(note(), true);
    notices.usageWaiting = &usage;
    // The panel is busy, so the request leaves usageWaiting set. The clock alone then brings the
    // usage note forward when the first notice runs out.
    notices.showUsageNote();
    EXPECT_FALSE(notices.showingUsageNote()) << "queued behind the note on screen";

    clock.advance(4s);
    EXPECT_TRUE(visible());
    EXPECT_TRUE(notices.showingUsageNote());
    EXPECT_NE(qobject_cast<UsageNoteView*>(notices.content()), nullptr);
    EXPECT_EQ(notices.panel()->width(), UsageNoteView::width);
    clock.advance(60s);
    EXPECT_TRUE(visible()) << "the usage note has no countdown";
}

TEST_F(NoticesTest, TheUsageNoteNeverAppearsWhileTheOwnerSaysNo)
{
    bool may = false;
    // The lambda holds a reference to the flag, so flipping it later changes the answer. Being
    // refused is not final: the reporter stays in the slot for the next request.
    notices.canShowUsageNote = [&] { return may; };
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notices.usageWaiting, &usage) << "still queued";
    may = true;
    notices.showUsageNote();
    EXPECT_TRUE(notices.showingUsageNote());
}

TEST_F(NoticesTest, TheUsageNoteIsDroppedWhenSharingIsOffOrAlreadyExplained)
{
    usage.setEnabled(false);
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notices.usageWaiting, nullptr);

    // With sharing back on, only the stored flag is left to explain why the slot is emptied again.
    usage.setEnabled(true);
    defaults.setValue(platform::stored::usageExplained.name, true);
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notices.usageWaiting, nullptr);
}

TEST_F(NoticesTest, ANoteOverTheUsageNoteSendsItBackToTheQueue)
{
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    ASSERT_TRUE(notices.showingUsageNote());
    // The usage note gives way at once and has to return to the slot by itself, because no further
    // request follows.
    notices.show(note(), true);
    EXPECT_FALSE(notices.showingUsageNote());
    clock.advance(4s);
    EXPECT_TRUE(notices.showingUsageNote()) << "back after the note has gone";

    // This notice is sticky, so an explicit dismissal, not the clock, must be what lets the usage
    // note return.
    notices.show(note(), false);
    notices.dismissNote();
    EXPECT_TRUE(notices.showingUsageNote()) << "also after a dismissed note";
}

TEST_F(NoticesTest, DoneExplainsChecksInAndEmptiesTheQueue)
{
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    qobject_cast<UsageNoteView*>(notices.content())->doneButton()->click();
    EXPECT_FALSE(visible());
    EXPECT_EQ(notices.usageWaiting, nullptr);
    EXPECT_EQ(defaults.boolValue(platform::stored::usageExplained.name), true);
    // Runs work that was posted to the event loop, which does not run by itself in the test,
    // before the check-ins are counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deliveries, 1);
    // A later notice that runs its course would reveal a usage note still waiting; an empty panel
    // afterwards shows that Done used it up.
    notices.show(note(), true);
    clock.advance(4s);
    EXPECT_FALSE(visible()) << "the usage note does not come back";
}

TEST_F(NoticesTest, TheUsageSwitchFollowsAndSetsSharing)
{
    notices.usageWaiting = &usage;
    notices.showUsageNote();
    auto* view = qobject_cast<UsageNoteView*>(notices.content());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->shareSwitch()->isOn());
    EXPECT_TRUE(view->explanation()->text().endsWith(QStringLiteral("Never screenshots.")));

    // One click has to do three things: turn sharing off, store both settings and change the
    // explanation in the open note.
    view->shareSwitch()->click();
    EXPECT_FALSE(usage.enabled());
    EXPECT_EQ(defaults.boolValue(platform::stored::shareUsage.name), false);
    EXPECT_EQ(defaults.boolValue(platform::stored::usageExplained.name), true) << "changing the switch explains it too";
    EXPECT_EQ(view->explanation()->text(), UsageNoteView::explanationOff);

    // The reverse direction: a change made in the reporter must reach the switch and the text
    // without reopening the note.
    usage.setEnabled(true);
    EXPECT_TRUE(view->shareSwitch()->isOn()) << "follows the reporter";
    EXPECT_EQ(view->explanation()->text(), UsageNoteView::explanationOn);
}

TEST_F(NoticesTest, HidingStopsTheCountdownAndKeepsTheQueue)
{
    // Supplies a setup action, with no pending file, so that its removal by hide can be seen
    // below.
    notices.show(note(), true, {std::nullopt, [] {}});
    notices.usageWaiting = &usage;
    notices.hide();
    // Hiding clears the panel without moving on to the waiting usage note, which is what sets it
    // apart from dismissing.
    EXPECT_FALSE(visible());
    EXPECT_FALSE(notices.isCountingDown());
    EXPECT_FALSE(bool(notices.pendingSetupAction()));
    EXPECT_EQ(notices.usageWaiting, &usage);
}

} // namespace
