// Times what one pointer move costs the area selector on a 3840x2160 display (or of the size given
// as WIDTHxHEIGHT) with the loupe on: the canvas's re-layout and the repaint and flush of what
// changed, in a real window on a private Xvfb.
// Moves before a drag (crosshair and loupe) and during one (shade, outline, grips, size label and
// loupe) are timed alike, in CPU time of this process, which a loaded machine does not stretch as it
// stretches the wall clock. The last line, for scripts, is the median of all of them.
#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "area/AreaCanvas.h"
#include "area/AreaScene.h"
#include "area/AreaSelector.h"
#include "x11support/XServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kMoves = 300;

void send(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, w.mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Counts the scene's painted pixels.
class PaintCounter : public QObject {
public:
    qint64 pixels = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

double cpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Cost {
    double cpu;  // ms of this process's threads (Qt hands tall fills to a pool)
    double wall; // ms, which a loaded machine stretches
    double main; // ms of the main thread alone
};

// One move and everything it repaints, flushed to the server.
Cost timedMove(QWidget& panel, area::AreaCanvas& canvas, QPointF p, Qt::MouseButtons held)
{
    const double cpu = cpuMs();
    const double main = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    send(canvas, QEvent::MouseMove, p, held);
    QCoreApplication::sendPostedEvents(&panel, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(panel.windowHandle(), QEvent::UpdateRequest);
    return {cpuMs() - cpu, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            cpuMs(CLOCK_THREAD_CPUTIME_ID) - main};
}

double median(const std::vector<Cost>& costs, double Cost::*field)
{
    std::vector<double> v;
    for (const Cost& c : costs)
        v.push_back(c.*field);
    return bench::median(std::move(v));
}

} // namespace

int main(int argc, char** argv)
{
    int width = 3840;
    int height = 2160;
    // The drag below ends at (2705, 1607).
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 2720 || height < 1620)) {
        std::fprintf(stderr, "usage: bench_area [WIDTHxHEIGHT], at least 2720x1620\n");
        return 2;
    }
    testsupport::XServer server;
    if (!server.start(width, height)) {
        std::fprintf(stderr, "cannot start the private X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);

    const QImage picture = bench::makeScreenshot().scaled(width, height, Qt::IgnoreAspectRatio);
    const capture::FrozenDisplay frozen{1, picture, 1};
    area::AreaPanel panel(QRect(0, 0, width, height));
    auto* canvas = new area::AreaCanvas(frozen, QSize(width, height), true, 0, &panel);
    PaintCounter counter;
    canvas->scene()->installEventFilter(&counter);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel)) {
        std::fprintf(stderr, "the panel was not shown\n");
        return 1;
    }
    QCoreApplication::processEvents();

    std::vector<Cost> idle;
    std::vector<Cost> dragging;
    // A diagonal sweep, 3 points a move, then a drag out from the middle of the screen.
    for (int i = 0; i < kMoves; ++i)
        idle.push_back(timedMove(panel, *canvas, QPointF(400 + 3 * i, 300 + 2 * i), Qt::NoButton));
    send(*canvas, QEvent::MouseButtonPress, QPointF(1200, 700), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(&panel, QEvent::UpdateRequest);
    for (int i = 0; i < kMoves; ++i)
        dragging.push_back(timedMove(panel, *canvas, QPointF(1210 + 5 * i, 710 + 3 * i), Qt::LeftButton));

    std::printf("scene_px_per_move=%lld paints=%d\n", counter.pixels / (2 * kMoves), counter.paints);
    std::vector<Cost> all = idle;
    all.insert(all.end(), dragging.begin(), dragging.end());
    std::printf("idle_move_ms=%.3f drag_move_ms=%.3f wall_move_ms=%.3f main_thread_ms=%.3f moves=%zu\n",
                median(idle, &Cost::cpu), median(dragging, &Cost::cpu), median(all, &Cost::wall),
                median(all, &Cost::main), all.size());
    std::printf("move_paint_ms=%.3f\n", median(all, &Cost::cpu));
    return 0;
}
