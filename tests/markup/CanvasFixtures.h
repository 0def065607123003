#pragma once

#include "MarkupFixtures.h"

#include "fakes/FakeServices.h"
#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace markup::fixtures {

inline capture::CapturedFrame canvasFrame(QSize size, double scale = 1, bool grain = false)
{
    capture::CapturedFrame f;
    if (grain) {
        f.image = noisyPicture(size);
    } else {
        f.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        f.image.fill(QColor(200, 200, 200));
    }
    f.scale = scale;
    f.source.kind = capture::CaptureSource::Kind::display;
    return f;
}

// Text lines are looked for off the main thread by the finder of these services: it must outlive the search.
struct CanvasPlatform : fakes::FakeServices {
    ~CanvasPlatform() { QThreadPool::globalInstance()->waitForDone(); }
};

// An editor with its canvas at a given size; lines are the recognised text lines, delivered before the
// test starts.
struct CanvasRig {
    explicit CanvasRig(capture::CapturedFrame frame, QSize canvasSize, QList<QRect> lines = {})
    {
        platform.textLines.setLines(lines);
        editor = std::make_unique<MarkupEditor>(platform.services(), std::move(frame), std::nullopt);
        if (!lines.isEmpty())
            (void)QTest::qWaitFor([&] { return !editor->facts().textLines().isEmpty(); });
        canvas = std::make_unique<MarkupCanvas>(*editor);
        canvas->resize(canvasSize);
    }

    const MarkupDocument& doc() const { return editor->document(); }
    qsizetype steps() const { return editor->history().past.size(); }

    // Mouse events at picture points, sent straight to the canvas so that click counts are the test's.
    void send(QEvent::Type type, QPointF picturePoint, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const QPointF at = canvas->toCanvas(picturePoint);
        QMouseEvent event(type, at, canvas->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &event);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p); }
    void doubleClickPress(QPointF p) { send(QEvent::MouseButtonDblClick, p); }
    void moveTo(QPointF p) { send(QEvent::MouseMove, p); }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // A press, one move to the end (all the canvas asks of a drag) and the release there. The end is
    // taken in picture points as the canvas maps them when the press happened.
    void drag(QPointF from, QPointF to)
    {
        const QPointF end = canvas->toCanvas(to);
        press(from);
        const auto at = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, end, canvas->mapToGlobal(end),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas.get(), &event);
        };
        at(QEvent::MouseMove, Qt::LeftButton);
        at(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    void click(QPointF p) { drag(p, p); }

    CanvasPlatform platform;
    std::unique_ptr<MarkupEditor> editor;
    std::unique_ptr<MarkupCanvas> canvas;
};

} // namespace markup::fixtures
