/*
 * Checks the X connection wrappers against a running server: atoms, root events, refused requests
 * and displays that cannot be opened. The event tests use two clients, one listening on the root
 * window and one changing a property there. Listeners count on the event thread while the test
 * thread waits, so the counters are touched under a shared mutex, and a condition variable wakes
 * the wait.
 */
#include "platform/x11/XConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using platform::x11::Connection;
using platform::x11::EventConnection;

namespace {

// Waits (bounded) until pred holds; the event thread sets what pred reads.
template <class Pred>
bool waitFor(std::mutex& m, std::condition_variable& cv, Pred pred)
{
    std::unique_lock lock(m);
    // The predicate is tested under the lock before sleeping, so a notice counted before this call
    // is not missed.
    return cv.wait_for(lock, std::chrono::seconds(5), pred);
}

// A listener that counts the root's notices of `property` into n, under m.
EventConnection::Listener propertyCounter(std::mutex& m, std::condition_variable& cv, int& n, xcb_atom_t property)
{
    return [&m, &cv, &n, property](const xcb_generic_event_t* e) {
        // The top bit marks events sent with SendEvent; unmasked, such a notice would read 28 +
        // 128 = 156 and not match 28.
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        if (reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom != property)
            return;
        std::lock_guard lock(m);
        ++n;
        cv.notify_all();
    };
}

} // namespace

TEST(XConnection, AtomsAreInternedOnceAndAgreeAcrossConnections)
{
    auto a = Connection::open();
    auto b = Connection::open();
    ASSERT_TRUE(a && b);
    const auto batch = a->atoms({"QUILLBOX_TEST_ONE", "QUILLBOX_TEST_TWO", "QUILLBOX_TEST_ONE"});
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_NE(batch[0], XCB_ATOM_NONE);
    EXPECT_NE(batch[0], batch[1]);
    EXPECT_EQ(batch[0], batch[2]);
    EXPECT_EQ(b->atom("QUILLBOX_TEST_TWO"), batch[1]);
}

TEST(XConnection, RootEventsReachEveryListenerUntilRemoved)
{
    auto events = EventConnection::open();
    auto requests = Connection::open();
    ASSERT_TRUE(events && requests);
    const xcb_atom_t property = events->atom("QUILLBOX_TEST_PROPERTY");

    std::mutex m;
    std::condition_variable cv;
    int first = 0, second = 0;
    const int id1 = events->addListener(propertyCounter(m, cv, first, property));
    events->addListener(propertyCounter(m, cv, second, property));
    events->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Requests on two connections have no order between them, so the server must have taken the
    // event mask before the other client changes the property.
    events->sync();

    auto touch = [&] {
        const uint32_t value = 1;
        // Writing the same value again still raises a notice, so the second touch() counts too.
        xcb_change_property(requests->get(), XCB_PROP_MODE_REPLACE, requests->root(), property, XCB_ATOM_CARDINAL, 32,
                            1, &value);
        requests->sync();
    };
    touch();
    EXPECT_TRUE(waitFor(m, cv, [&] { return first == 1 && second == 1; }));

    events->removeListener(id1);
    touch();
    // Waiting for the remaining listener shows that the second notice was delivered, so first
    // staying at 1 means something.
    EXPECT_TRUE(waitFor(m, cv, [&] { return second == 2; }));
    std::lock_guard lock(m);
    EXPECT_EQ(first, 1);
}

TEST(XConnection, ReportsRefusedRequestsAndMissingCompositor)
{
    auto c = Connection::open();
    ASSERT_TRUE(c);
    int code = 0;
    // Mapping a window that does not exist is a BadWindow (3).
    EXPECT_TRUE(c->checkFailed(xcb_map_window_checked(c->get(), 0x7ffffff0), &code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(c->checkFailed(xcb_map_window_checked(c->get(), c->root()), &code));
    EXPECT_TRUE(c->hasExtension("Composite"));
    EXPECT_FALSE(c->hasExtension("NO-SUCH-EXTENSION"));
    EXPECT_FALSE(c->hasCompositingManager()); // openbox does not composite
}

TEST(XConnection, UnreachableDisplayGivesNoConnection)
{
    EXPECT_EQ(Connection::open(":987"), nullptr);
    EXPECT_EQ(EventConnection::open(":987"), nullptr);
}

TEST(XConnection, AnEventReadByAnotherThreadsRoundTripStillReachesTheListeners)
{
    auto events = EventConnection::open();
    auto requests = Connection::open();
    ASSERT_TRUE(events && requests);
    const xcb_atom_t property = events->atom("QUILLBOX_TEST_ROUND_TRIPS");
    std::mutex m;
    std::condition_variable cv;
    int seen = 0;
    events->addListener(propertyCounter(m, cv, seen, property));
    events->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    events->sync();
    // Now and then the round trip on this thread reads the notice off the socket before the event
    // thread does; it must still be delivered without a later event to push it out.
    for (int i = 1; i <= 1000; ++i) {
        const uint32_t value = uint32_t(i);
        xcb_change_property(requests->get(), XCB_PROP_MODE_REPLACE, requests->root(), property, XCB_ATOM_CARDINAL, 32,
                            1, &value);
        requests->sync();
        // The server has processed the change by now, so the notice arrives ahead of this sync's
        // reply, and either thread may read it.
        events->sync();
        // The next change waits for this count, so notice i + 1 cannot hide that notice i was
        // stuck.
        ASSERT_TRUE(waitFor(m, cv, [&] { return seen == i; })) << "notice " << i << " stayed queued";
    }
}
