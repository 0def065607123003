// From the window list's global shortcut, pressed through XTest, to the panel shown with its search
// field focused and ready for typing: 50 client windows on a 2880x1800 screen, warm (the first
// opening is not counted). Prints the median as its last line.
//
// The program's controller wires the shortcut to the list; this puts the same pieces together the
// same way (the real platform from SystemServices, prefs::HotKeys over its global hot keys, the capture
// session opened with a present callback that shows the WindowPicker: tests/x11support/PickerStack.h).

#include "ClientWindows.h"
#include "Stats.h"
#include "picker/PickerViews.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XkbKeyboardLayout.h"
#include "support/BuildPaths.h"
#include "x11support/PickerStack.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"
#include "x11support/XServer.h"

#include "picker/PeekOverlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr quint32 keyW = 13, keyCtrl = 59, keyAlt = 58;

int fail(const char* why)
{
    std::fprintf(stderr, "bench_picker: %s\n", why);
    return 1;
}

// Turns the event loop, sleeping only until the next event, until `done` holds or the time is up.
template <class Done>
bool spin(Done done, int timeoutMs = 10000)
{
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { late = true; });
    limit.start(timeoutMs);
    while (!done() && !late)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

xcb_window_t activeWindow(platform::x11::Connection& x)
{
    const auto w = platform::x11::readCardinals(
        platform::x11::propertyReply(x.get(),
                                     platform::x11::requestProperty(x.get(), x.root(), x.atom("_NET_ACTIVE_WINDOW")))
            .get());
    return w.empty() ? xcb_window_t(XCB_WINDOW_NONE) : w.front();
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::XServer server;
    if (!server.start(2880, 1800))
        return fail(qPrintable(server.error()));
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);

    testsupport::TestClient client;
    if (!client.start(testsupport::testClientProgram(), server.display()))
        return fail("the test client did not start");
    const std::vector<quint32> windows = bench::openDocumentWindows(client);
    if (windows.empty())
        return fail("a client window did not open");

    // The keyboard as the user's: XTest on a connection of its own, keys found through XKB.
    platform::linuxos::SystemClock clock;
    auto events = platform::x11::EventConnection::open();
    auto typist = platform::x11::Connection::open();
    if (!events || !typist)
        return fail("no X connection");
    platform::x11::XkbKeyboardLayout layout(*events, clock);
    const xcb_keycode_t keys[] = {layout.keycodeFor(keyCtrl), layout.keycodeFor(keyAlt), layout.keycodeFor(keyW)};
    if (!keys[0] || !keys[1] || !keys[2])
        return fail("the shortcut's keys are not on the keyboard");

    QTemporaryDir home;
    testsupport::PickerStack stack(home.filePath(QStringLiteral("defaults.json")), clock);
    if (!stack.hotKeys.start())
        return fail("the shortcut could not be taken");
    picker::WindowPicker& picker = stack.picker;
    capture::CaptureSession& session = stack.capture.session;
    auto ready = [&] {
        QWindow* panel = picker.panel()->windowHandle();
        return picker.panel()->isVisible() && panel && panel->isExposed() && QGuiApplication::focusWindow() == panel
               && QApplication::focusWidget() == picker.search();
    };

    const int runs = 21;
    std::vector<double> times;
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < runs + 1; ++run) {
        // The user goes to another window, as through a task bar.
        testsupport::askWindowManager(*typist, windows[size_t(run % 50)], "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0});
        if (!spin([&] { return activeWindow(*typist) == windows[size_t(run % 50)]; }))
            return fail("the client's window did not become active");

        const qint64 start = timer.nsecsElapsed();
        for (xcb_keycode_t k : keys)
            xcb_test_fake_input(typist->get(), XCB_KEY_PRESS, k, XCB_CURRENT_TIME, typist->root(), 0, 0, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            xcb_test_fake_input(typist->get(), XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, typist->root(), 0, 0, 0);
        xcb_flush(typist->get());
        if (!spin(ready)) {
            QWindow* panel = picker.panel()->windowHandle();
            std::fprintf(stderr, "bench_picker: run %d: shown %d, exposed %d, focused %d, field %d, active 0x%x\n", run,
                         picker.panel()->isVisible(), panel && panel->isExposed(),
                         QGuiApplication::focusWindow() == panel, QApplication::focusWidget() == picker.search(),
                         activeWindow(*typist));
            return fail("the panel was not ready for typing");
        }
        const qint64 end = timer.nsecsElapsed();
        if (run >= 1) // the first opening builds what every later one reuses
            times.push_back((end - start) / 1e6);

        if (!spin([&] { return !session.loading() && session.sources().size() >= 50; }))
            return fail("the windows were not listed");
        session.close();
        if (!spin([&] { return !picker.panel()->isVisible(); }))
            return fail("the panel did not close");
    }
    std::printf("runs=%d windows=50 screen=2880x1800 ready_min=%.2f ready_max=%.2f\n", runs,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));

    // Space over a ready preview: how long the press holds the main thread, and until the peek is on
    // screen over its still.
    stack.open(XCB_CURRENT_TIME);
    if (!spin([&] { return !session.loading() && session.sources().size() >= 50; }))
        return fail("the windows were not listed for the peek");
    session.select(session.sources().front());
    if (!spin([&] { return session.preview().is<capture::CaptureSession::Preview::Frame>(); }))
        return fail("no preview to peek at");
    const quint32 spaceScan = layout.keycodeFor(49);
    const auto space = [&](QEvent::Type type) {
        QKeyEvent key(type, Qt::Key_Space, {}, spaceScan, 0, 0, QStringLiteral(" "));
        key.setTimestamp(ulong(timer.elapsed()));
        QApplication::sendEvent(picker.search(), &key);
    };
    std::vector<double> held, shown;
    for (int run = 0; run < 11; ++run) {
        const qint64 start = timer.nsecsElapsed();
        space(QEvent::KeyPress);
        const qint64 returned = timer.nsecsElapsed();
        space(QEvent::KeyRelease);
        if (!spin([&] { return picker.peek().window()->isVisible(); }))
            return fail("the peek did not appear");
        held.push_back((returned - start) / 1e6);
        shown.push_back((timer.nsecsElapsed() - start) / 1e6);
        space(QEvent::KeyPress); // a second tap closes it
        space(QEvent::KeyRelease);
        if (!spin([&] { return !picker.peek().window()->isVisible(); }))
            return fail("the peek did not close");
    }
    session.close();
    std::printf("peek_press_held_ms=%.2f peek_shown_ms=%.2f\n", bench::median(held), bench::median(shown));
    std::printf("ready_ms=%.2f\n", bench::median(times));
    return 0;
}
