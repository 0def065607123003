/*
 * Covers an info button's floating panel: where it is placed, what opens, pins and closes it, and
 * the ready-made button that explains what the program sends. Placement is checked as plain
 * geometry through panelOrigin(). The rest sends enter, leave, click and key events to real
 * widgets, while a fake clock drives the closing delay and a fake pointer watch stands for presses
 * in other programs. The watch must count one while a panel is up and zero after it closes.
 */
#include "look/InfoControl.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePointerWatch.h"
#include "look/LookFixture.h"
#include "look/TextBlock.h"
#include "look/UsageInfoButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace look;
using namespace std::chrono_literals;

namespace {

struct Placement {
    const char* what;
    QRectF button;
    QRectF screen;
    QSizeF size;
    Qt::Edge edge;
    QPointF expected;
};

// The window that holds the control, with a record of the keys that reach it.
class HostWindow : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

class InfoControlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.move(200, 200);
        control = new InfoControl(QStringLiteral("How pasting works"), clock, outside, &window);
        control->move(100, 100);
        // The fixed 240 by 120 is the panel size that the hover test expects.
        control->setContents([] {
            auto* w = new QWidget;
            w->setFixedSize(240, 120);
            return w;
        });
        focus = new QLineEdit(&window);
        focus->move(10, 250);
        window.show();
        window.activateWindow();
        // The line edit gets the focus only once the window is active, so that focusWidget() names
        // it and a test can tell whether an opening panel took the focus away.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus->setFocus();
    }

    // Sends the event straight to the widget, so hovering does not depend on where the real
    // pointer is. sendEvent() returns after delivery, so a test can look at the result at once.
    void enter(QWidget* w)
    {
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QEnterEvent e(local, local, QPointF(w->mapToGlobal(local.toPoint())));
        QApplication::sendEvent(w, &e);
    }
    void leave(QWidget* w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }

    InstalledAppearance desktop;
    // The clock and the watch are declared before the window, so they outlive it and the control,
    // which the window deletes as its child.
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    HostWindow window;
    InfoControl* control = nullptr;
    QLineEdit* focus = nullptr;
};

} // namespace

// The card keeps 5 pixels from the button and 6 from the screen's edges. Below a button at 500,
// 300 and 16 wide, a card 320 wide starts at 508 - 160 = 348 and 316 + 5 = 321. A preferred side
// without room gives way to the opposite one: at y 900 the card would end at 1121, beyond 1044, so
// it goes to 900 - 5 - 200 = 695.
TEST(InfoControlPlacement, PrefersItsEdgeAndStaysOnTheScreen)
{
    const QRectF screen(0, 0, 1920, 1050);
    const QSizeF card(320, 200);
    // A card 2000 wide fits on neither side, so it goes below, and as it cannot keep both margins
    // the right one wins: 1914 - 2000 = -86. The card of 1100 by 1000 fits nowhere and falls back
    // to below, at 908 - 550 = 358 and 521, although it runs off the bottom. On the second screen
    // the margin counts from that screen's own left edge: 1920 + 6 = 1926.
    const Placement cases[] = {
        {"below by default", {500, 300, 16, 16}, screen, card, Qt::BottomEdge, {348, 321}},
        {"left prefers below too", {500, 300, 16, 16}, screen, card, Qt::LeftEdge, {348, 321}},
        {"near the bottom it opens above", {500, 900, 16, 16}, screen, card, Qt::BottomEdge, {348, 695}},
        {"right of the button", {500, 300, 16, 16}, screen, card, Qt::RightEdge, {521, 208}},
        {"right edge of the screen: left of the button", {1800, 300, 16, 16}, screen, card, Qt::RightEdge, {1475, 208}},
        {"right, centred y kept inside", {500, 20, 16, 16}, screen, card, Qt::RightEdge, {521, 6}},
        {"above", {500, 300, 16, 16}, screen, card, Qt::TopEdge, {348, 95}},
        {"above at the top of the screen: below", {500, 50, 16, 16}, screen, card, Qt::TopEdge, {348, 71}},
        {"centred x clamped to the margin", {0, 300, 16, 16}, screen, card, Qt::BottomEdge, {6, 321}},
        {"wider than the screen: its right edge meets the margin",
         {500, 300, 16, 16},
         screen,
         {2000, 100},
         Qt::RightEdge,
         {1914 - 2000, 321}},
        {"nothing fits: below at the clamped centre, past the bottom",
         {900, 500, 16, 16},
         screen,
         {1100, 1000},
         Qt::TopEdge,
         {358, 521}},
        {"a second screen to the right", {1930, 10, 16, 16}, {1920, 0, 1280, 1024}, card, Qt::BottomEdge, {1926, 31}},
    };
    for (const Placement& c : cases)
        EXPECT_EQ(InfoControl::panelOrigin(c.button, c.screen, c.size, c.edge), c.expected) << c.what;
}

TEST_F(InfoControlFixture, HoverOpensBelowAndClosesAQuarterSecondAfterThePointerLeaves)
{
    QWidget* const focused = QApplication::focusWidget();
    QWidget* const active = QApplication::activeWindow();
    ASSERT_EQ(focused, focus);
    ASSERT_EQ(active, &window);
    enter(control);
    QWidget* panel = control->info();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(control->isPinned());
    const QRect screen = window.screen()->availableGeometry();
    const QPointF expected = InfoControl::panelOrigin(
        QRectF(QPointF(control->mapToGlobal(QPoint(0, 0))), QSizeF(16, 16)), screen, QSizeF(240, 120), Qt::BottomEdge);
    EXPECT_EQ(panel->geometry(), QRect(expected.toPoint(), QSize(240, 120)));
    // Measured from the control directly, so the gap of 5 is checked without relying on
    // panelOrigin().
    EXPECT_EQ(panel->y(), control->mapToGlobal(QPoint(0, 16)).y() + 5);
    // It floats without taking the focus.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(QApplication::activeWindow(), active);
    EXPECT_EQ(outside.watching(), 1);

    leave(control);
    // The two steps meet the limit of the delay exactly: open at 249 ms, closed at 250.
    clock.advance(249ms);
    EXPECT_EQ(control->info(), panel);
    clock.advance(1ms);
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_EQ(outside.watching(), 0);
}

TEST_F(InfoControlFixture, MovingOntoThePanelKeepsItOpen)
{
    enter(control);
    QWidget* panel = control->info();
    ASSERT_NE(panel, nullptr);
    // The delay gives the pointer time to cross the gap between button and panel. Entering the
    // panel cancels the close, and leaving it starts the delay anew.
    leave(control);
    clock.advance(100ms);
    enter(panel);
    EXPECT_TRUE(control->isOverInfo());
    clock.advance(1s);
    EXPECT_EQ(control->info(), panel);

    leave(panel);
    clock.advance(200ms);
    // Back within the quarter second: it stays.
    enter(panel);
    clock.advance(1s);
    EXPECT_EQ(control->info(), panel);
    leave(panel);
    clock.advance(250ms);
    EXPECT_EQ(control->info(), nullptr);
}

TEST_F(InfoControlFixture, AClickPinsAndTheNextClickCloses)
{
    enter(control);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_TRUE(control->isPinned());
    QWidget* panel = control->info();
    ASSERT_NE(panel, nullptr);
    leave(control);
    clock.advance(5s);
    EXPECT_EQ(control->info(), panel);

    // The second click closes the panel while the pointer is still on the button. Hover must not
    // open it again at once, or the click would seem to do nothing; a leave and a new enter are
    // needed.
    enter(control);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_FALSE(control->isPinned());
    EXPECT_TRUE(control->isHovered());
    // Closed until the pointer leaves and comes back.
    clock.advance(1s);
    EXPECT_EQ(control->info(), nullptr);
    leave(control);
    enter(control);
    EXPECT_NE(control->info(), nullptr);
}

TEST_F(InfoControlFixture, AClickWhileClosedOpensItPinned)
{
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_NE(control->info(), nullptr);
    EXPECT_TRUE(control->isPinned());
}

TEST_F(InfoControlFixture, EscapeClosesAndDoesNotReachTheWindow)
{
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    // The keys go to the window, which stays active while the panel is up. A passes through to it;
    // the first Escape is used up by closing the panel and is missing from the list.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_NE(control->info(), nullptr);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_A});
    // Once closed, Escape is the window's again.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.keys, (QList<int>{Qt::Key_A, Qt::Key_Escape}));
}

TEST_F(InfoControlFixture, APressElsewhereClosesAndStillReachesItsTarget)
{
    QTest::mouseClick(control, Qt::LeftButton);
    QWidget* panel = control->info();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(control->info(), panel);

    // This press lands in the same window and uses the right button, so closing is neither limited
    // to left clicks nor left to the watch for other programs.
    QTest::mouseClick(focus, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(control->info(), nullptr);
}

TEST_F(InfoControlFixture, APressInAnotherProgramCloses)
{
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    outside.pressOutside();
    EXPECT_NE(control->info(), nullptr); // delivered queued, like the real watch
    QApplication::processEvents();
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_EQ(outside.watching(), 0);
}

TEST_F(InfoControlFixture, ClosingTheWindowClosesThePanel)
{
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    window.close();
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_FALSE(control->isPinned());
}

TEST_F(InfoControlFixture, LeavingItsWindowClosesThePanel)
{
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    QWidget other;
    control->setParent(&other);
    EXPECT_EQ(control->info(), nullptr);
    // The control goes back to its window because the other widget is a local and would delete its
    // children on leaving the scope.
    control->setParent(&window);
}

TEST_F(InfoControlFixture, HidingThePartOfTheWindowItSitsInClosesThePanel)
{
    QWidget part(&window);
    control->setParent(&part);
    // setParent() hides a widget, so the part is shown after taking the control in and brings it
    // up along with itself. Only the part is hidden later; the window stays visible.
    part.show();
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    part.hide();
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_FALSE(control->isPinned());
    EXPECT_EQ(outside.watching(), 0);
    control->setParent(&window);
}

TEST_F(InfoControlFixture, NothingOpensOutsideAVisibleWindow)
{
    window.hide();
    control->showInfo();
    EXPECT_EQ(control->info(), nullptr);
    EXPECT_EQ(outside.watching(), 0);
}

TEST(UsageInfoButton, TrailingOpensToTheRightEveryOtherEdgeBelow)
{
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    UsageInfoButton button(clock, outside);
    EXPECT_EQ(button.control()->label(), QStringLiteral("What Quillbox sends"));
    EXPECT_EQ(button.control()->accessibleName(), QStringLiteral("What Quillbox sends"));
    EXPECT_EQ(button.size(), QSize(16, 16));
    for (Edge edge : {Edge::top, Edge::leading, Edge::bottom}) {
        button.setArrowEdge(edge);
        EXPECT_EQ(button.control()->preferredEdge(), Qt::BottomEdge);
    }
    button.setArrowEdge(Edge::trailing);
    EXPECT_EQ(button.control()->preferredEdge(), Qt::RightEdge);
}

TEST(UsageInfoButton, ThePanelExplainsAndEndsWithTheSignatureUnlessAskedForWhereToChange)
{
    InstalledAppearance desktop;
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    QWidget window;
    window.resize(500, 500);
    auto* button = new UsageInfoButton(clock, outside, &window);
    button->move(50, 50);
    window.show();

    const auto texts = [](QWidget* panel) {
        QStringList list;
        for (auto* block : panel->findChildren<TextBlock*>())
            list << block->text();
        return list;
    };
    QTest::mouseClick(button->control(), Qt::LeftButton);
    ASSERT_NE(button->control()->info(), nullptr);
    QStringList shown = texts(button->control()->info());
    ASSERT_GE(shown.size(), 9);
    EXPECT_EQ(shown.first(), QStringLiteral("What Quillbox sends"));
    // mid(1, 5) takes the texts at indexes 1 to 5, after the title, and the anchored pattern
    // counts only whole matches, so three of those five must be headings.
    EXPECT_EQ(shown.mid(1, 5).filter(QRegularExpression(QStringLiteral("^(Sent|When|Never)$"))).size(), 3);
    EXPECT_TRUE(shown.mid(1, 6).join(QLatin1Char(' ')).contains(QStringLiteral("random install ID")));
    EXPECT_EQ(shown.last(), QStringLiteral("Ozry, who makes Quillbox"));
    EXPECT_EQ(button->control()->info()->width(), 320);

    // An open panel keeps what it was opened with.
    button->setShowsWhereToChange(true);
    EXPECT_EQ(texts(button->control()->info()).last(), QStringLiteral("Ozry, who makes Quillbox"));
    // The new setting needs a new panel: the first click closes the pinned one and the second
    // opens another.
    QTest::mouseClick(button->control(), Qt::LeftButton);
    QTest::mouseClick(button->control(), Qt::LeftButton);
    EXPECT_EQ(texts(button->control()->info()).last(),
              QStringLiteral("You can turn this off in Settings → General → Privacy."));
}
