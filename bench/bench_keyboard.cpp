// Times one poll of the paster's wait loop against a real X server: the active window and its
// process, the target's front window from the stacking list, and the held modifiers. A private Xvfb
// with openbox holds a few dozen client windows. The last line, for scripts, is the median.
#include "Stats.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11PasteTargetSystem.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XkbKeyboardLayout.h"
#include "x11support/XServer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// With three windows to a process, this makes 16 process ids.
constexpr int kWindows = 48;
constexpr int kWindowsPerProcess = 3;
constexpr int kPolls = 2000;

// Creates and maps the windows on the given connection and returns them in creation order. The X
// server destroys a client's windows when its connection closes, so the caller must keep this one
// open for as long as the windows are needed.
std::vector<xcb_window_t> makeWindows(platform::x11::Connection& c)
{
    xcb_screen_t* screen = c.screen();
    const xcb_atom_t pidAtom = c.atom("_NET_WM_PID");
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < kWindows; ++i) {
        const xcb_window_t w = xcb_generate_id(c.get());
        const uint32_t values[] = {screen->white_pixel};
        // The offsets repeat together only after 60 windows, so no two of the 48 ask for the same
        // position; window 13 asks for (60, 15).
        xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, w, screen->root, 20 * (i % 10), 15 * (i % 12), 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // Made-up ids, shared by three neighbours: windows 0 to 2 get 50000, windows 45 to 47 get
        // 50015.
        const uint32_t pid = 50000 + uint32_t(i / kWindowsPerProcess);
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        // WM_CLASS holds two strings, instance and class, each ended by a NUL. sizeof counts the
        // inner and the final NUL, 12 bytes in all; strlen would stop after the first name.
        const char cls[] = "bench\0Bench";
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
        xcb_map_window(c.get(), w);
        windows.push_back(w);
    }
    c.sync();
    return windows;
}

// Counts what the window manager has listed on the root window, not what was created, which is how
// main learns that openbox has taken the windows over. The limit of 4096 is in 32-bit units, thus
// as many window ids.
size_t managedWindows(platform::x11::Connection& c)
{
    const xcb_atom_t stacking = c.atom("_NET_CLIENT_LIST_STACKING");
    platform::x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, c.root(), stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    return platform::x11::readCardinals(reply.get()).size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the private X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QByteArray display = server.display().toLatin1();
    // The windows get a connection of their own, apart from the two that the polled system uses,
    // so to that system they belong to another X client.
    auto clients = platform::x11::Connection::open(display);
    auto events = platform::x11::EventConnection::open(display);
    auto requests = platform::x11::Connection::open(display);
    if (!clients || !events || !requests) {
        std::fprintf(stderr, "cannot connect to %s\n", display.constData());
        return 1;
    }
    const auto windows = makeWindows(*clients);
    // Windows mapped while openbox is still starting may stay unmanaged: map those again.
    for (int attempt = 0; attempt < 20 && managedWindows(*clients) < windows.size(); ++attempt) {
        // At most 20 waits, about 5 seconds in total.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // A count above zero shows that the window manager is already at work, so waiting is
        // enough. At zero, unmapping and mapping again produces fresh map requests for it to pick
        // up.
        if (managedWindows(*clients) == 0) {
            for (xcb_window_t w : windows) {
                xcb_unmap_window(clients->get(), w);
                xcb_map_window(clients->get(), w);
            }
            clients->sync();
        }
    }

    platform::linuxos::SystemClock clock;
    platform::x11::XkbKeyboardLayout layout(*events, clock);
    platform::x11::X11PasteTargetSystem system(*events, *requests, layout);
    // Bring the window in the middle of the stack to the front, as a target coming back would be.
    const xcb_window_t target = windows[kWindows / 2];
    for (int attempt = 0; attempt < 50 && system.activeWindow() != target; ++attempt) {
        // Activation goes through the window manager and takes effect some time later, hence the
        // pause and the repeated attempts. The target is window 24, whose process id is 50008.
        server.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(target)});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // These two answers are the reference for every poll below.
    const std::optional<qint64> front = system.frontProcessID();
    const std::optional<quint32> frontWindow = front ? system.frontWindowNumber(*front) : std::nullopt;
    if (!front || !frontWindow) {
        std::fprintf(stderr, "no active window to poll\n");
        return 1;
    }
    std::printf("windows: %zu managed, front process %lld, its front window 0x%x\n", managedWindows(*clients),
                static_cast<long long>(*front), *frontWindow);

    std::vector<double> micros;
    micros.reserve(kPolls);
    bool consistent = true;
    // One poll asks in a fixed order, since the window query needs the process id found first. The
    // comparison with the reference comes after the end time is taken, so it is not measured.
    for (int i = 0; i < kPolls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto process = system.frontProcessID();
        const auto window = process ? system.frontWindowNumber(*process) : std::nullopt;
        const bool held = system.modifierHeld();
        const auto end = std::chrono::steady_clock::now();
        // Once false, it stays false. No key is pressed in this program, so a held modifier counts
        // as a changed answer too.
        consistent = consistent && process == front && window == frontWindow && !held;
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // The percentiles are read by position, which needs sorted times: of 2000 polls, p10 is
    // element 200, p90 is element 1800 and the last is the maximum.
    std::sort(micros.begin(), micros.end());
    std::printf("polls: %d, p10 %.0f us, p90 %.0f us, max %.0f us, answers %s\n", kPolls, micros[kPolls / 10],
                micros[kPolls * 9 / 10], micros.back(), consistent ? "stable" : "CHANGED");
    std::printf("paste_poll_us=%.0f\n", bench::median(micros));
    // The median is printed even when the answers changed; only the exit code and the word on the
    // line before tell a script or reader that the polls did not all see the same state.
    return consistent ? 0 : 1;
}
