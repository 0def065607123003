// The screen's hot paths on a private 2880x1800 Xvfb with openbox and about 50 windows of 20 test-client
// processes, each window with an icon: the listing (shareable content of on-screen windows plus the
// stacking list), one 1280x800 window picture, the display without our own process while a window of
// ours is visible (what the freeze before area selection asks for), and one whole catalogue listing of
// the capture engine, as wall time and as the main thread's busy time (every event it handles meanwhile,
// and the call that starts the listing). The last line is
// `list_ms=... window_ms=... freeze_ms=... catalogue_ms=... catalogue_main_ms=...`.

#include "Stats.h"
#include "capture/CaptureEngine.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11Screen.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"
#include "x11support/XServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace platform;
using namespace platform::x11;

namespace {

// Odd, so the sorted times of each step have a single middle value.
constexpr int runs = 25;

// Turns an asynchronous call of the screen into a blocking one: start gets a context object and a
// completion that stores its argument, and events are pumped here until that happens. There are
// two levels of failure, and callers check both: an empty optional means no answer came in time, a
// Result without a value means the call answered with an error.
template <class T>
std::optional<X11Screen::Result<T>> await(std::function<void(QObject*, Screen::Completion<T>)> start)
{
    std::optional<X11Screen::Result<T>> result;
    QObject context;
    start(&context, [&](X11Screen::Result<T> r) { result = std::move(r); });
    const QDeadlineTimer deadline(10000);
    // processEvents returns as soon as nothing is pending, so this loop polls instead of sleeping,
    // and an answer is noticed with little delay added to the measured time.
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result;
}

// Adds up how long the main thread spends handling events while `timing` is set.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Only the outermost event is timed, because its span already holds the events sent while it
    // is handled. If one event takes 5 ms and 2 ms of that go to an event sent from its handler,
    // busyNs grows by 5 ms, not 7.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timing || depth_ > 0)
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const bool handled = QApplication::notify(receiver, event);
        busyNs += t.nsecsElapsed();
        --depth_;
        return handled;
    }

    // Looked at when an event arrives. The catalogue lambda in main sets it for the length of one
    // listing, so the other steps add nothing to busyNs.
    bool timing = false;
    // Nanoseconds, set back to zero by the catalogue lambda before each listing.
    qint64 busyNs = 0;

private:
    // Either 0 or 1: nested events take the early return in notify and do not raise it further.
    int depth_ = 0;
};

// A window of this very process, so that the display picture has an application of its own to
// leave out.
class Solid : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 255)); }
};

} // namespace

int main(int argc, char** argv)
{
    // Declared before everything that connects to it: locals die in reverse order, so the server
    // outlives the application, the clients and the connections.
    testsupport::XServer server;
    if (!server.start(2880, 1800)) {
        std::fprintf(stderr, "cannot start the private X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Qt picks its platform plugin and display while the application object is built, so these
    // must be set before that.
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TimedApplication app(argc, argv);

    std::vector<std::unique_ptr<testsupport::TestClient>> clients;
    // The id of the 1280x800 window to be pictured; 0 stands for an open that failed.
    quint32 large = 0;
    int windows = 0;
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<testsupport::TestClient>();
        if (!client->start(testsupport::testClientProgram(), server.display())) {
            std::fprintf(stderr, "cannot start the test client\n");
            return 1;
        }
        // Ten clients with three windows and ten with two make 50; the large window below is the
        // 51st.
        const int count = i < 10 ? 3 : 2;
        for (int k = 0; k < count; ++k) {
            // Spreads the windows without random numbers, so every run asks for the same layout.
            // For i = 1 and k = 2, x is 40 + 645 = 685 and y is 40 + 297 = 337. With sizes up to
            // 380x260, the requested rectangles end by 2419 and 1299, inside the screen.
            const int x = 40 + (i * 131 + k * 257) % 2000, y = 40 + (i * 71 + k * 113) % 1000;
            // The mask keeps six hex digits and the padding fills short values: i = 1, k = 0 gives
            // 40503, which becomes #009e37.
            const QString colour = QStringLiteral("#%1").arg((i * 40503u + k * 977u) & 0xffffff, 6, 16,
                                                             QLatin1Char('0'));
            const quint32 id = client->open(QStringLiteral("open w%1 %2 %3 %4 %5 %6 title=App %7 window %8")
                                                .arg(k)
                                                .arg(x)
                                                .arg(y)
                                                .arg(300 + 40 * k)
                                                .arg(200 + 30 * k)
                                                .arg(colour)
                                                .arg(i)
                                                .arg(k));
            // Adds one only for a window that did open; a failed one gets no icon either.
            windows += id != 0;
            // Sizes as toolkits publish them, in the application's own colour.
            const QString argb = QStringLiteral("#ff") + colour.mid(1);
            // One arg() call fills all five places, since it replaces every occurrence of the
            // lowest-numbered marker.
            const QString sizes = QStringLiteral(" 16x16:%1 32x32:%1 48x48:%1 64x64:%1 128x128:%1").arg(argb);
            if (id && client->command(QStringLiteral("icon w%1").arg(k) + sizes) != QLatin1String("ok")) {
                std::fprintf(stderr, "cannot set an icon\n");
                return 1;
            }
        }
        clients.push_back(std::move(client));
    }
    // The size must stay equal to the one the window picture is checked against in the timed loop.
    large = clients.front()->open(QStringLiteral("open big 300 300 1280 800 #3060a0 title=Large window"));
    ++windows;
    Solid ours;
    // As requested, this overlaps the large window's rectangle, from (900, 500) to its lower right
    // corner.
    ours.setGeometry(900, 500, 1000, 700);
    ours.show();

    auto events = EventConnection::open(server.display().toLatin1());
    auto requests = Connection::open(server.display().toLatin1());
    if (!events || !requests || !large) {
        std::fprintf(stderr, "no X connection or no large window\n");
        return 1;
    }
    platform::linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock);
    // Let the window manager settle and our own window appear.
    const QDeadlineTimer settle(3000);
    // Runs the full three seconds with no early exit. Events have to be pumped rather than slept
    // through, or our own window would not get painted.
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    auto list = [&] {
        return await<ShareableContent>([&](QObject* c, auto done) { screen.shareableContent(true, c, done); });
    };
    auto content = list();
    if (!content || !content->hasValue()) {
        std::fprintf(stderr, "no listing\n");
        return 1;
    }
    // This iterator and the next point into content, so content must not be reassigned before the
    // filters are built from them.
    const auto bigWindow = std::find_if(content->value().windows.begin(), content->value().windows.end(),
                                        [&](const ShareableWindow& w) { return w.windowID == large; });
    const auto own = std::find_if(content->value().applications.begin(), content->value().applications.end(),
                                  [](const ShareableApplication& a) { return a.processID == getpid(); });
    // Has to come before the filters, which dereference both iterators and take the first display.
    if (bigWindow == content->value().windows.end() || own == content->value().applications.end()
        || content->value().displays.empty()) {
        std::fprintf(stderr, "the large window, our own application or the display is not listed\n");
        return 1;
    }
    std::printf("%d windows opened, %zu listed on screen, %zu applications\n", windows, content->value().windows.size(),
                content->value().applications.size());

    // Both filters are built once, outside the loop, so the picture times do not include making
    // them.
    const ContentFilter windowFilter = screen.windowFilter(*bigWindow);
    const ContentFilter freezeFilter = screen.displayFilter(content->value().displays.front(), {*own}, {});
    capture::CaptureEngine engine(screen);
    // Runs one whole listing and waits for it. An empty result means the engine reported a
    // failure; mainMs receives the busy time in either case.
    auto catalogue = [&](double* mainMs) -> std::optional<std::vector<capture::CaptureSource>> {
        std::optional<std::vector<capture::CaptureSource>> sources;
        bool answered = false;
        QEventLoop loop;
        app.busyNs = 0;
        app.timing = true;
        QElapsedTimer start;
        start.start();
        engine.listSources({}, [&](capture::CaptureResult<std::vector<capture::CaptureSource>> r) {
            answered = true;
            if (r)
                sources = std::move(r.value());
            loop.quit();
        });
        // The starting call runs outside notify, so its time is added by hand.
        app.busyNs += start.nsecsElapsed();
        // The answer may come before listSources returns. A quit() sent to a loop that is not yet
        // running is lost, and exec() would then wait for an answer already given.
        if (!answered)
            loop.exec();
        app.timing = false;
        *mainMs = app.busyNs / 1e6;
        return sources;
    };
    // An untimed listing first: it proves that the icons arrive, and its size is what the timed
    // listings are compared with.
    double ignored = 0;
    const auto first = catalogue(&ignored);
    const auto withIcons = first ? std::count_if(first->begin(), first->end(),
                                                 [](const capture::CaptureSource& s) {
                                                     return s.kind == capture::CaptureSource::Kind::window && s.appIcon;
                                                 })
                                 : 0;
    // The large window counts here too although no icon command was sent for it, so at least 51
    // are needed when every open succeeded.
    if (!first || withIcons < windows) {
        std::fprintf(stderr, "the catalogue lists %ld windows with icons of %d\n", long(withIcons), windows);
        return 1;
    }
    std::printf("%zu sources in the catalogue, %ld windows with icons\n", first->size(), long(withIcons));

    std::vector<double> listMs, windowMs, freezeMs, catalogueMs, catalogueMainMs;
    // The four steps take turns in each run, so a busy moment on the machine does not fall on one
    // step alone. Each time is stored before its result is checked, which keeps the checks out of
    // the figures.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        auto c = list();
        // Part of list_ms: the timer started before list() is still running.
        const auto stacking = screen.onScreenWindowList();
        listMs.push_back(t.nsecsElapsed() / 1e6);
        if (!c || !c->hasValue() || stacking.empty())
            return 1;

        t.start();
        auto w = await<QImage>([&](QObject* ctx, auto done) { screen.screenshot(windowFilter, {}, ctx, done); });
        windowMs.push_back(t.nsecsElapsed() / 1e6);
        if (!w || !w->hasValue() || w->value().size() != QSize(1280, 800))
            return 1;

        t.start();
        auto f = await<QImage>([&](QObject* ctx, auto done) { screen.screenshot(freezeFilter, {}, ctx, done); });
        freezeMs.push_back(t.nsecsElapsed() / 1e6);
        if (!f || !f->hasValue() || f->value().size() != QSize(2880, 1800))
            return 1;

        double mainMs = 0;
        t.start();
        const auto sources = catalogue(&mainMs);
        catalogueMs.push_back(t.nsecsElapsed() / 1e6);
        catalogueMainMs.push_back(mainMs);
        // A listing of another length would mean that the runs did not time the same work.
        if (!sources || sources->size() != first->size())
            return 1;
    }
    std::printf("list_ms=%.2f window_ms=%.2f freeze_ms=%.2f catalogue_ms=%.2f catalogue_main_ms=%.2f\n",
                bench::median(listMs), bench::median(windowMs), bench::median(freezeMs), bench::median(catalogueMs),
                bench::median(catalogueMainMs));
    return 0;
}
