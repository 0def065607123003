// The markup canvas while a mark is dragged: a 2880 x 1800 capture at scale 2 with 50 marks (badges,
// arrows, boxes, highlights, texts, blurs and line covers) in a window-sized canvas shown at 2 device
// pixels a point. Each frame is one pointer move and the repaint it asks for, up to the window's
// backing store. Also shown: the same with a blur dragged, whose patch is made afresh on every frame,
// with the backdrop on, and one repaint of the whole canvas.
#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "fakes/FakeServices.h"

#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/render/MarkStyle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace markup;

namespace {

constexpr int kFrames = 61;
const QSize kCanvas(1380, 820);

Mark markNumber(int i)
{
    const double x = 140 + (i % 8) * 340, y = 140 + (i / 8) * 260;
    const MarkColor color = MarkColor(i % 4);
    switch (i % 7) {
    case 0: return Mark(NumberShape{0, QPointF(x, y), QPointF(x + 160, y + 110)}, color);
    case 1: return Mark(ArrowShape{QPointF(x, y), QPointF(x + 240, y + 150)}, color);
    case 2: return Mark(BoxShape{{QRectF(x, y, 280, 180)}}, color);
    case 3: return Mark(HighlightShape{{QRectF(x, y, 300, 40)}}, color);
    case 4: {
        const QString text = QStringLiteral("Click Save");
        const QSizeF measured = markTextSize(text, MarkWeight::semibold, 32);
        return Mark(
            TextShape{text, QRectF(x, y, std::ceil(measured.width() + 35), std::ceil(measured.height() + 16)), 32},
            color);
    }
    case 5: return Mark(BlurShape{{QRectF(x, y, 300, 180)}, {}, false, quint64(i) * 7919});
    default:
        return Mark(BlurShape{{QRectF(x, y, 320, 110)},
                              {QRectF(x + 10, y + 10, 290, 36), QRectF(x + 10, y + 60, 200, 36)},
                              false,
                              quint64(i) * 104729});
    }
}

void send(MarkupCanvas& canvas, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, canvas.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &event);
}

// Counts the canvas's repaints.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median time of one pointer move and the repaint it causes, while the mark is dragged; -1 when
// the press missed the mark or a move painted nothing.
double dragFrames(MarkupCanvas& canvas, const Mark& mark, QPointF grab)
{
    Paints paints;
    canvas.installEventFilter(&paints);
    QPointF at = canvas.toCanvas(grab);
    send(canvas, QEvent::MouseButtonPress, at);
    QCoreApplication::processEvents();
    if (canvas.editor().choices().selection() != mark.id())
        return -1;
    std::vector<double> ms;
    for (int frame = 0; frame < kFrames; ++frame) {
        at += QPointF(3, 2);
        const int before = paints.count;
        const auto start = std::chrono::steady_clock::now();
        send(canvas, QEvent::MouseMove, at);
        QCoreApplication::processEvents();
        ms.push_back(since(start));
        if (paints.count == before)
            return -1;
    }
    send(canvas, QEvent::MouseButtonRelease, at);
    QCoreApplication::processEvents();
    canvas.removeEventFilter(&paints);
    return bench::median(ms);
}

double fullRepaints(MarkupCanvas& canvas)
{
    std::vector<double> ms;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        canvas.repaint();
        ms.push_back(since(start));
    }
    return bench::median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    double dragMs = 0, blurMs = 0, backdropMs = 0, fullMs = 0;
    {
        fakes::FakeServices services;
        capture::CapturedFrame frame;
        frame.image = bench::makeScreenshot();
        frame.scale = 2;
        frame.source.kind = capture::CaptureSource::Kind::display;
        MarkupEditor editor(services.services(), frame, std::nullopt);
        QList<Mark> marks;
        for (int i = 0; i < 50; ++i) {
            marks.append(markNumber(i));
            editor.addMark(marks.last());
        }
        MarkupCanvas canvas(editor);
        canvas.resize(kCanvas);
        canvas.show();
        QCoreApplication::processEvents();
        fullMs = fullRepaints(canvas);

        const Mark& box = marks[2];
        dragMs = dragFrames(canvas, box, box.as<BoxShape>()->rect.topLeft() + QPointF(140, 0));
        const Mark& blur = marks[5];
        blurMs = dragFrames(canvas, blur, blur.as<BlurShape>()->rect.center());
        const double zoom = canvas.zoom();
        editor.backdrop().toggleBackdrop();
        QCoreApplication::processEvents();
        const Mark moved = *editor.document().findMark(box.id());
        backdropMs = dragFrames(canvas, moved, moved.as<BoxShape>()->rect.topLeft() + QPointF(140, 0));
        std::printf("%dx%d capture, %lld marks, canvas %dx%d points at zoom %.3f, %.0f pixels a point\n",
                    frame.image.width(), frame.image.height(), static_cast<long long>(editor.document().marks.size()),
                    canvas.width(), canvas.height(), zoom, canvas.devicePixelRatioF());
        std::printf("full_paint_ms=%.2f blur_drag_paint_ms=%.2f backdrop_drag_paint_ms=%.2f\n", fullMs, blurMs,
                    backdropMs);
        QThreadPool::globalInstance()->waitForDone();
    }
    if (dragMs < 0 || blurMs < 0 || backdropMs < 0) {
        std::printf("the press did not take the mark, or a move painted nothing\n");
        return 1;
    }
    std::printf("drag_paint_ms=%.2f\n", dragMs);
    return 0;
}
