// A server without Composite, RANDR and X-Resource. xcb closes a connection for good when it is asked
// for a request of an extension the server lacks, so every such request must wait for a presence check.
#include "platform/linux/SystemClock.h"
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

namespace {

// Starts a server of its own for each test and opens three connections to it: events and requests
// go to the code under test, and other plays a foreign client.
struct MissingExtensionsX11 : ::testing::Test {
    void SetUp() override
    {
        // Each "-extension" and name pair switches one extension off. The screen is 640 by 480,
        // the size the capture checks expect.
        ASSERT_TRUE(server.start(640, 480, false,
                                 {"-extension", "Composite", "-extension", "RANDR", "-extension", "X-Resource"}))
            << server.error().toStdString();
        const QByteArray display = server.display().toLatin1();
        events = EventConnection::open(display);
        requests = Connection::open(display);
        other = Connection::open(display);
        ASSERT_TRUE(events && requests && other);
        // Proves that the switches took effect; with the extensions present the tests would pass
        // without testing anything.
        ASSERT_FALSE(requests->hasExtension("Composite"));
        ASSERT_FALSE(requests->hasExtension("RANDR"));
        ASSERT_FALSE(requests->hasExtension("X-Resource"));
    }

    // xcb reports a broken connection as a nonzero error that does not go away, so one look after
    // the calls also reveals a break that happened earlier.
    bool bothAlive() const { return events->isConnected() && xcb_connection_has_error(requests->get()) == 0; }

    // A mapped override-redirect window of another client, which says nothing of its process.
    xcb_window_t openWindow()
    {
        xcb_connection_t* c = other->get();
        const xcb_window_t w = xcb_generate_id(c);
        // The values must follow the order of the mask bits, lowest first: the background pixel,
        // then override-redirect. The 1 lets the window be mapped without a window manager.
        const uint32_t values[] = {other->screen()->white_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, other->root(), 20, 30, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
        // Requests are buffered, so without this the other connections could ask about the window
        // before the server has made it.
        other->sync();
        return w;
    }

    // Runs an asynchronous call and waits up to 5 seconds for its callback. The outer optional
    // tells whether an answer came at all, the inner Expected whether it was a value or an error.
    // The callback writes to a local by reference, so it must not run after this returns; context,
    // declared after result, is destroyed first.
    template <class T, class Start>
    std::optional<Expected<T, ScreenError>> answer(Start start)
    {
        std::optional<Expected<T, ScreenError>> result;
        QObject context;
        start(&context, [&](Expected<T, ScreenError> r) { result = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result;
    }

    // Declared first and so destroyed last: the connections below close while the server still
    // runs.
    testsupport::XServer server;
    std::unique_ptr<EventConnection> events;
    std::unique_ptr<Connection> requests;
    std::unique_ptr<Connection> other;
};

} // namespace

TEST_F(MissingExtensionsX11, TheScreenKeepsBothConnectionsAndAnswersEveryCapture)
{
    const xcb_window_t window = openWindow();
    linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock);
    EXPECT_FALSE(screen.holdsRedirect());
    ASSERT_TRUE(bothAlive());

    auto listing = answer<ShareableContent>(
        [&](QObject* context, auto done) { screen.shareableContent(true, context, std::move(done)); });
    ASSERT_TRUE(listing && listing->hasValue());
    const ShareableContent content = std::move(*listing).value();
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays.front().frame, QRectF(0, 0, 640, 480));
    // listed points into content, so content has to stay alive and unchanged while the filters are
    // built from it.
    const auto listed = std::find_if(content.windows.begin(), content.windows.end(),
                                     [&](const ShareableWindow& w) { return w.windowID == window; });
    ASSERT_NE(listed, content.windows.end());

    auto display = answer<QImage>([&](QObject* context, auto done) {
        screen.screenshot(screen.displayFilter(content.displays.front(), {}, {}), {}, context, std::move(done));
    });
    ASSERT_TRUE(display && display->hasValue());
    EXPECT_EQ(display->value().size(), QSize(640, 480));
    // The point lies inside the window, which covers x 20 to 139 and y 30 to 109 and is filled
    // with white, so the display's picture includes the windows on it.
    EXPECT_EQ(display->value().pixel(50, 50), qRgb(255, 255, 255));

    // Without Composite a window's own pixels cannot be had: a clean error, and the connection stays.
    auto own = answer<QImage>([&](QObject* context, auto done) {
        screen.screenshot(screen.windowFilter(*listed), {}, context, std::move(done));
    });
    ASSERT_TRUE(own);
    ASSERT_FALSE(own->hasValue());
    EXPECT_EQ(own->error().kind, ScreenError::Kind::unreadable);
    // Leaving a window out and showing a window alone both need window pixels, so both must fail
    // like the single window above.
    const ContentFilter composed[] = {
        screen.displayFilterExcludingWindows(content.displays.front(), {*listed}),
        screen.displayFilterIncludingWindows(content.displays.front(), {*listed}),
    };
    for (const ContentFilter& filter : composed) {
        auto image = answer<QImage>(
            [&](QObject* context, auto done) { screen.screenshot(filter, {}, context, std::move(done)); });
        // Refusing is not enough: the callback has to be called, or a caller would wait for ever.
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->hasValue()) << int(filter.kind);
    }
    EXPECT_TRUE(bothAlive());
    EXPECT_EQ(screen.displayPixelSize(content.displays.front().displayID), QSize(640, 480));
}

TEST_F(MissingExtensionsX11, APasteTargetWithoutAProcessIDKeepsTheConnection)
{
    const xcb_window_t window = openWindow();
    linuxos::SystemClock clock;
    XkbKeyboardLayout layout(*events, clock);
    X11PasteTargetSystem paste(*events, *requests, layout);
    // The window carries no process property, and X-Resource, the other way to learn a client's
    // process, is switched off, so no ID is the right answer.
    EXPECT_EQ(paste.processOf(window), std::nullopt);
    EXPECT_TRUE(bothAlive());
}
