/*
 * These tests click on a live X server and check which presses XInputPointerWatch reports. The
 * fixture opens an event connection, builds the watch on it, and waits until another client's
 * window and a widget of this process can both be clicked. A test subscribes a callback, keeps the
 * returned subscription, and spins the Qt event loop until its counter moves. The last test checks
 * the same path through a pinned InfoControl.
 */
#include "fakes/FakeClock.h"
#include "look/InfoControl.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XInputPointerWatch.h"
#include "x11support/SharedXServer.h"
#include "x11support/X11Helpers.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using platform::x11::Connection;
using platform::x11::EventConnection;
using platform::x11::XInputPointerWatch;

namespace {

using testsupport::ForeignWindow;

// Clicks `button` in the middle of the window with this id, through XTest as a user's click arrives.
void click(const QString& window, int button)
{
    int rc = -1;
    // With --window, the 40, 40 is counted from that window's corner, so the click follows the
    // window wherever it was placed.
    testsupport::sharedXServer->run(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                     QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("click"),
                                     QString::number(button)},
                                    &rc);
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_EQ(rc, 0);
}

class OutsideClick : public testing::Test {
protected:
    void SetUp() override
    {
        events = EventConnection::open();
        ASSERT_NE(events, nullptr);
        watch = std::make_unique<XInputPointerWatch>(*events);
        ASSERT_TRUE(watch->isAvailable());
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.isViewable(); }, 5000));
        own.setWindowTitle(QStringLiteral("ours"));
        own.setGeometry(50, 100, 300, 200);
        own.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    }

    // The watch is built on *events, so events is declared first and destroyed after it.
    std::unique_ptr<EventConnection> events;
    std::unique_ptr<XInputPointerWatch> watch;
    ForeignWindow other;
    QWidget own;
};

} // namespace

TEST_F(OutsideClick, APressInAnotherClientIsReportedOnesInOursAreNot)
{
    int presses = 0;
    QObject context;
    auto subscription = watch->watchOutsidePresses(&context, [&] { ++presses; });

    // Events arrive in order, so once the last press is seen, the earlier ones have been judged.
    click(QString::number(own.winId()), 1);
    click(other.id(), 4); // a wheel step
    click(other.id(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses > 0; }, 5000));
    // One more turn of the event loop gives a surplus report the chance to spoil the exact count:
    // own press 0, wheel step 0, right button 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, 1);

    click(other.id(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses > 1; }, 5000));
    EXPECT_EQ(presses, 2);
}

TEST_F(OutsideClick, ADroppedSubscriptionHearsNothingMore)
{
    int kept = 0;
    int dropped = 0;
    QObject context;
    auto keep = watch->watchOutsidePresses(&context, [&] { ++kept; });
    auto drop = watch->watchOutsidePresses(&context, [&] { ++dropped; });
    click(other.id(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept == 1; }, 5000));
    EXPECT_EQ(dropped, 1);

    // Resetting the subscription is what ends it. That kept goes from 1 to 2 proves the second
    // click was delivered, so dropped staying at 1 is not just a late event.
    drop.reset();
    click(other.id(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept == 2; }, 5000));
    EXPECT_EQ(dropped, 1);
}

TEST_F(OutsideClick, ClosesAPinnedInformationPanel)
{
    fakes::FakeClock clock;
    auto* control = new look::InfoControl(QStringLiteral("What Quillbox sends"), clock, *watch, &own);
    control->move(20, 20);
    control->show();
    // QTest hands this click to the widget inside Qt, not through the X server, so it pins the
    // panel without being a press the watch could see.
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_NE(control->info(), nullptr);
    ASSERT_TRUE(control->isPinned());
    click(other.id(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->info() == nullptr; }, 5000));
}
