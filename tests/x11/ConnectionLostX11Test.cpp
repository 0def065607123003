// The X server goes away under every platform object: each call returns, none reports success.
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11GlobalHotKeys.h"
#include "platform/x11/X11PasteTargetSystem.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/XkbKeyboardLayout.h"
#include "x11support/XServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace platform;
using namespace platform::x11;

// Everything is built against a private server while it runs, and the objects that can fail early
// are asserted to work. After the stop, the same objects are asked again, so a failure can only
// come from the lost connection. Calls with a callback get five seconds to answer.
TEST(ConnectionLostX11, EveryCallReturnsAndNoneSucceeds)
{
    testsupport::XServer server;
    ASSERT_TRUE(server.start(640, 480, false)) << server.error().toStdString();
    const QByteArray display = server.display().toLatin1();
    auto events = EventConnection::open(display);
    auto requests = Connection::open(display);
    ASSERT_TRUE(events && requests);
    linuxos::SystemClock clock;
    XkbKeyboardLayout layout(*events, clock);
    ASSERT_TRUE(layout.isValid());
    X11GlobalHotKeys hotKeys(*events, layout);
    X11PasteTargetSystem paste(*events, *requests, layout);
    auto screen = std::make_unique<X11Screen>(*events, *requests, clock);
    // Accepted while the server is up, which gives the refusal after the stop something to be
    // compared with.
    ASSERT_TRUE(hotKeys.installHandler([](HotKeyID, quint32) { return true; }));
    ASSERT_TRUE(hotKeys.registerHotKey(13, 0x0900, HotKeyID{1, 1}));

    server.stop();
    // qWaitFor runs the event loop, in which the event connection finds out that its server has
    // gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events->isConnected(); }, 5000));

    // Another key and another id than the registration above, so the refusal cannot be blamed on a
    // duplicate.
    EXPECT_FALSE(hotKeys.registerHotKey(15, 0x0900, HotKeyID{1, 2}));
    EXPECT_TRUE(requests->checkFailed(xcb_map_window_checked(requests->get(), requests->root())));
    EXPECT_FALSE(paste.frontProcessID());
    EXPECT_FALSE(paste.postPaste(9, 0x1234));
    EXPECT_TRUE(screen->onScreenWindowList().empty());
    EXPECT_FALSE(screen->applicationIcon(getpid()));

    // The outer optional tells whether the callback ran, the inner Expected what it said.
    std::optional<Expected<ShareableContent, ScreenError>> listing;
    QObject context;
    screen->shareableContent(true, &context, [&](auto r) { listing = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.has_value(); }, 5000));
    ASSERT_FALSE(listing->hasValue());
    EXPECT_EQ(listing->error().kind, ScreenError::Kind::connectionLost);

    std::optional<Expected<CatalogueContent, ScreenError>> catalogue;
    screen->catalogueContent(&context, [&](auto r) { catalogue = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue.has_value(); }, 5000));
    ASSERT_FALSE(catalogue->hasValue());
    EXPECT_EQ(catalogue->error().kind, ScreenError::Kind::connectionLost);

    ShareableWindow window;
    window.windowID = 0x200001;
    window.frame = QRectF(0, 0, 10, 10);
    ShareableDisplay whole{0x80000000u, QRectF(0, 0, 640, 480), 640, 480};
    const ContentFilter filters[] = {screen->windowFilter(window), screen->displayFilter(whole, {}, {}),
                                     screen->displayFilterExcludingWindows(whole, {window}),
                                     screen->displayFilterIncludingWindows(whole, {window})};
    // Each filter gets a fresh optional, or the answer to an earlier one would satisfy the wait.
    for (const ContentFilter& filter : filters) {
        std::optional<Expected<QImage, ScreenError>> shot;
        screen->screenshot(filter, {}, &context, [&](auto r) { shot = std::move(r); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shot.has_value(); }, 5000)) << int(filter.kind);
        EXPECT_FALSE(shot->hasValue()) << int(filter.kind);
    }
    // Destroyed by hand while its connections, its clock and the callbacks' context still exist:
    // the destructor must also return without a server.
    screen.reset();
}
