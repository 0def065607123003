// Recognition of text lines runs off the main thread and reports back queued.

#include "markup/render/TextRecognition.h"

#include "fakes/FakeTextLineFinder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

using fakes::FakeTextLineFinder;

// The callback writes to locals by reference, so the test has to wait for it before returning.
TEST(RecognizeTextLines, HandsTheLinesBackQueuedOnTheMainThread)
{
    FakeTextLineFinder finder;
    finder.setLines({QRect(10, 20, 300, 18), QRect(10, 50, 120, 18)});
    QObject owner;
    std::optional<QList<QRectF>> lines;
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(Qt::white);
    markup::recognizeTextLines(finder, picture, 2, &owner, [&](QList<QRectF> found) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        lines = std::move(found);
    });
    EXPECT_FALSE(lines); // never inside the call
    // qWaitFor runs the event loop, without which a queued answer would never be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.has_value(); }));
    // The rectangles stay in the picture's pixels: the scale of 2 is passed on to the finder and
    // does not halve them.
    EXPECT_EQ(*lines, (QList<QRectF>{QRectF(10, 20, 300, 18), QRectF(10, 50, 120, 18)}));
    EXPECT_TRUE(finder.calledOffMain);
    EXPECT_EQ(finder.lastSize, QSize(640, 400));
    EXPECT_EQ(finder.lastScale, 2);
}

} // namespace
