/*
 * Checks that a beep from QtBeeper reaches the X server as a bell ring. A second client connection
 * subscribes to the XKB bell events, and the test counts the rings that connection receives.
 */
#include "platform/linux/QtBeeper.h"

#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace {

// Another client that hears the server's bell rings.
class BellListener {
public:
    BellListener() : c_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        xcb_connection_t* c = c_.get();
        // An XKB client has to send UseExtension before its other XKB requests, or the server
        // refuses them.
        std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        firstEvent_ = xkb && xkb->present ? xkb->first_event : 0;
        const xcb_void_cookie_t selected = xcb_xkb_select_events_checked(c, XCB_XKB_ID_USE_CORE_KBD,
                                                                         XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                                                                         XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
        // The checked request waits for the server's answer, so the selection is in force before
        // the test's first beep.
        xcb_generic_error_t* error = xcb_request_check(c, selected);
        ready_ = firstEvent_ != 0 && !error;
        std::free(error);
    }

    bool ready() const { return ready_; }

    int rings()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_.get())) {
            const auto* any = reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(e);
            // XKB sends its events under one event code, so the subtype in xkbType has to match as
            // well; 0x7f drops the bit that marks an event sent by a client.
            if ((e->response_type & 0x7f) == firstEvent_ && any->xkbType == XCB_XKB_BELL_NOTIFY)
                ++rings_;
            std::free(e);
        }
        return rings_;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
    quint8 firstEvent_ = 0;
    bool ready_ = false;
    int rings_ = 0;
};

TEST(BeeperX11, ABeepRingsTheDisplaysBell)
{
    BellListener bell;
    ASSERT_TRUE(bell.ready());
    platform::linuxos::QtBeeper beeper;
    beeper.beep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bell.rings() > 0; }, 5000));
    beeper.beep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bell.rings() > 1; }, 5000));
    // Two beeps give exactly two rings: a beep that rang twice would make this 3 or more.
    EXPECT_EQ(bell.rings(), 2);
}

} // namespace
