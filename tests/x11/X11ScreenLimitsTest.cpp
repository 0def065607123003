#include "platform/linux/SystemClock.h"
#include "platform/x11/X11Screen.h"
#include "x11support/SharedXServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace platform;
using namespace platform::x11;

// Another client chooses its windows' sizes: a picture too large to hold is refused, not allocated.
TEST(X11ScreenLimits, AHugeWindowGivesAnErrorNotAPicture)
{
    auto events = EventConnection::open();
    auto requests = Connection::open();
    auto other = Connection::open();
    ASSERT_TRUE(events && requests && other);
    platform::linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock);

    struct Case {
        uint16_t width, height;
        bool refused;
    };
    for (const Case& c : {Case{640, 480, false}, Case{20000, 20000, true}}) {
        // Never mapped: nothing is allocated in the server, and its picture is a transparent one of its size.
        const xcb_window_t w = xcb_generate_id(other->get());
        xcb_create_window(other->get(), XCB_COPY_FROM_PARENT, w, other->root(), 0, 0, c.width, c.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        other->sync();
        ShareableWindow window;
        window.windowID = w;
        window.frame = QRectF(0, 0, c.width, c.height);
        std::optional<Screen::Result<QImage>> result;
        QObject context;
        screen.screenshot(screen.windowFilter(window), {}, &context, [&](auto r) { result = std::move(r); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        EXPECT_EQ(result->hasValue(), !c.refused) << c.width;
        if (result->hasValue()) {
            EXPECT_EQ(result->value().size(), QSize(c.width, c.height));
            EXPECT_EQ(qAlpha(result->value().pixel(10, 10)), 0);
        }
        xcb_destroy_window(other->get(), w);
        other->sync();
    }
}
