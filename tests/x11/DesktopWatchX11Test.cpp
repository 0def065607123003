#include "platform/x11/X11DesktopWatch.h"
#include "platform/x11/XConnection.h"
#include "x11support/SharedXServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using platform::x11::Connection;
using platform::x11::EventConnection;
using platform::x11::X11DesktopWatch;

// The fixture bears its suite's name, as does platform::DesktopWatch: within a namespace of its own the
// fixture is found first wherever another test file brings the platform's names into view.
namespace desktopwatchtest {
namespace {

// Switches openbox's desktop as a pager does.
void setDesktop(int n)
{
    int rc = -1;
    testsupport::sharedXServer->run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QString::number(n)}, &rc);
    ASSERT_EQ(rc, 0);
}

uint32_t currentDesktop(Connection& c)
{
    auto reply = platform::x11::propertyReply(
        c.get(), platform::x11::requestProperty(c.get(), c.root(), c.atom("_NET_CURRENT_DESKTOP"), 1));
    const auto values = platform::x11::readCardinals(reply.get());
    return values.empty() ? 0xFFFFFFFFu : values.front();
}

class DesktopWatch : public testing::Test {
protected:
    void SetUp() override
    {
        events = EventConnection::open();
        requests = Connection::open();
        ASSERT_TRUE(events && requests);
        ASSERT_EQ(currentDesktop(*requests), 0u);
    }
    // The other tests of this process expect their windows on the first desktop.
    void TearDown() override
    {
        setDesktop(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return currentDesktop(*requests) == 0; }, 5000));
    }

    // Writes a root property of its own, which a watch must not take for a switch.
    void touchOtherProperty()
    {
        const uint32_t value = 7;
        xcb_change_property(requests->get(), XCB_PROP_MODE_REPLACE, requests->root(),
                            requests->atom("QUILLBOX_TEST_PROPERTY"), XCB_ATOM_CARDINAL, 32, 1, &value);
        requests->sync();
    }

    std::unique_ptr<EventConnection> events;
    std::unique_ptr<Connection> requests;
};

} // namespace

TEST_F(DesktopWatch, EachSwitchIsOneNoticeAndOtherRootPropertiesNone)
{
    X11DesktopWatch watch(*events);
    QSignalSpy changed(&watch, &platform::DesktopWatch::currentDesktopChanged);

    setDesktop(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    EXPECT_EQ(changed.count(), 1);

    // Notices arrive in order: once the second switch is seen, the property written before it was judged.
    touchOtherProperty();
    setDesktop(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(DesktopWatch, TheSameDesktopWrittenAgainIsNoSwitch)
{
    X11DesktopWatch watch(*events);
    QSignalSpy changed(&watch, &platform::DesktopWatch::currentDesktopChanged);

    // The same number written straight to the root, as a window manager may do when it restarts.
    const uint32_t same = 0;
    xcb_change_property(requests->get(), XCB_PROP_MODE_REPLACE, requests->root(),
                        requests->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &same);
    requests->sync();
    setDesktop(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

} // namespace desktopwatchtest
