/*
 * Drives a real AreaCanvas with synthetic mouse events and checks what it shows and reports: where
 * the loupe, the size label and the hint stand, and which drag it hands over on release. The tests
 * wrap the widget in a Canvas, which lays it over a plain frozen display and records its
 * callbacks. Canvas::drag() leaves the button held, so a test that needs a finished drag sends the
 * release itself. Pointer positions are in points but reported rectangles are in image pixels, so
 * the scale matters.
 */
#include "area/AreaCanvas.h"
#include "area/AreaLabel.h"
#include "area/AreaLoupe.h"
#include "area/AreaScene.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace area;

namespace {

const QSize screen(1440, 900);

capture::FrozenDisplay frozenOf(double scale)
{
    QImage image(int(screen.width() * scale), int(screen.height() * scale), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return {7, image, scale};
}

void send(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The buttons as they are after the event, which is how Qt reports them: none after a release,
    // while a move lists the held button here and has NoButton as its own.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, p, w.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(&w, &event);
}

// A move with no button held. send() with MouseMove carries the left button instead and so
// continues a drag.
void hover(QWidget& w, QPointF p)
{
    QMouseEvent event(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// A canvas shown offscreen with what it reported.
struct Canvas {
    explicit Canvas(bool loupeOn = false, double scale = 1, double dock = 0)
        : canvas(frozenOf(scale), screen, loupeOn, dock)
    {
        canvas.onBegin = [this] { ++begun; };
        canvas.onFinish = [this](const AreaDrag& drag, bool markUp) { finished.emplace_back(drag, markUp); };
        canvas.onCancel = [this] { ++cancelled; };
        canvas.show();
    }
    void drag(QPointF from, QPointF to)
    {
        send(canvas, QEvent::MouseButtonPress, from);
        send(canvas, QEvent::MouseMove, to);
    }
    QRect labelFrame() const { return canvas.label()->geometry(); }

    AreaCanvas canvas;
    int begun = 0;
    int cancelled = 0;
    std::vector<std::pair<AreaDrag, bool>> finished;
};

} // namespace

TEST(AreaCanvas, TheLoupeWaitsUpAndLeftOfThePointer)
{
    Canvas c(true);
    hover(c.canvas, {152, 400});
    ASSERT_TRUE(c.canvas.loupe()->isVisible());
    // The loupe's corner stands 144 to the left of and above the pointer: 152 - 144 = 8 and 400 -
    // 144 = 256.
    EXPECT_EQ(c.canvas.loupe()->pos(), QPoint(8, 256));
    EXPECT_EQ(c.canvas.loupe()->target(), QPoint(152, 400));
    hover(c.canvas, {151, 400});
    // One point further left the loupe would start at 7, so it changes to the right side, 18 from
    // the pointer: 151 + 18 = 169. Its vertical place does not change, as each axis is decided by
    // itself.
    EXPECT_EQ(c.canvas.loupe()->pos(), QPoint(169, 256));
    EXPECT_FALSE(c.canvas.label()->isVisible());
    c.canvas.clearPointer();
    EXPECT_FALSE(c.canvas.loupe()->isVisible());
    EXPECT_FALSE(c.canvas.scene()->across());

    Canvas off(false);
    hover(off.canvas, {500, 400});
    EXPECT_FALSE(off.canvas.loupe()->isVisible());
    EXPECT_TRUE(off.canvas.scene()->across());
}

TEST(AreaCanvas, WithoutTheLoupeTheLabelSitsDiagonallyOutsideTheDraggedCorner)
{
    Canvas c;
    c.drag({100, 100}, {300, 250});
    EXPECT_EQ(c.begun, 1);
    const QRect down = c.labelFrame();
    // 14 to the right of the corner and 16 below it: 300 + 14 and 250 + 16.
    EXPECT_EQ(down.topLeft(), QPoint(314, 266));
    EXPECT_EQ(c.canvas.label()->line(), QStringLiteral("200 \u00D7 150"));

    Canvas back;
    back.drag({600, 500}, {400, 300});
    const QRect up = back.labelFrame();
    // QRect::right() and bottom() name the last point inside, so + 1 gives the outer edge. Dragged
    // up and left, the label ends before the corner at (400, 300), again 14 and 16 away.
    EXPECT_EQ(up.right() + 1, 400 - 14);
    EXPECT_EQ(up.bottom() + 1, 300 - 16);

    // Near the bottom-right corner it flips, 8 points from the edges where possible.
    Canvas corner;
    corner.drag({1000, 600}, {1430, 890});
    const QRect flipped = corner.labelFrame();
    // Only 10 points are left to the right of 1430 and below 890, less than the gaps of 14 and 16
    // alone, so the label goes to the other side on both axes.
    EXPECT_EQ(flipped.right() + 1, 1430 - 14);
    EXPECT_EQ(flipped.bottom() + 1, 890 - 16);
    EXPECT_FALSE(corner.canvas.loupe()->isVisible());
}

TEST(AreaCanvas, WithTheLoupeTheLabelSitsUnderTheLoupeOrAboveItNearTheBottom)
{
    Canvas c(true);
    c.drag({100, 100}, {300, 250});
    ASSERT_TRUE(c.canvas.loupe()->isVisible());
    const QRect loupe = c.canvas.loupe()->geometry();
    // The loupe keeps 18 from the dragged corner on both axes: 300 + 18 and 250 + 18.
    EXPECT_EQ(loupe.topLeft(), QPoint(318, 268));
    EXPECT_EQ(c.labelFrame().topLeft(), QPoint(loupe.left(), loupe.bottom() + 1 + 8));
    // The last pixel inside the selection at the dragged corner, with the selection kept.
    EXPECT_EQ(c.canvas.loupe()->target(), QPoint(299, 249));
    EXPECT_EQ(c.canvas.loupe()->kept(), QRect(100, 100, 200, 150));

    Canvas low(true);
    low.drag({100, 100}, {300, 740}); // the loupe just fits below; the label does not
    const QRect lowLoupe = low.canvas.loupe()->geometry();
    // 740 + 18 = 758, so the loupe is still below the corner. The label finds no room under it and
    // ends 8 above its top.
    EXPECT_EQ(lowLoupe.top(), 758);
    EXPECT_EQ(low.labelFrame().bottom() + 1, lowLoupe.top() - 8);
}

TEST(AreaCanvas, TheHintStandsAboveThePanelAndMakesWayForThePointerAndTheSelection)
{
    Canvas c(false, 1, 70);
    AreaHint* hint = c.canvas.hint();
    ASSERT_TRUE(hint->isVisible());
    const QRect frame = hint->geometry();
    // The 98 is made up of the 70 passed as `dock` and a gap of 28 above it.
    EXPECT_EQ(frame.bottom() + 1, 900 - 98);
    EXPECT_EQ(frame.height(), 38);
    EXPECT_LE(std::abs(frame.center().x() - 720), 1);

    // The hint gives way to a pointer 19 above its top and is back at 21, so the limit lies
    // between the two.
    hover(c.canvas, {720, frame.top() - 19.0});
    EXPECT_FALSE(hint->isVisible());
    hover(c.canvas, {720, frame.top() - 21.0});
    EXPECT_TRUE(hint->isVisible());

    // The selection comes within 15 of the hint and then draws back to 25. The hint has to return
    // during the drag, not only once it has ended.
    c.drag({100, 100}, {720, frame.top() - 15.0});
    EXPECT_FALSE(hint->isVisible());
    send(c.canvas, QEvent::MouseMove, {720, frame.top() - 25.0});
    EXPECT_TRUE(hint->isVisible());
}

TEST(AreaCanvas, TheHintFollowsTheStageAndTheLoupeSwitch)
{
    Canvas c;
    EXPECT_EQ(c.canvas.hint()->texts(),
              QStringList({QStringLiteral("Drag over what you want to capture"), QStringLiteral("Z"),
                           QStringLiteral("Loupe"), QStringLiteral("esc"), QStringLiteral("Cancel")}));
    c.drag({100, 100}, {300, 250});
    EXPECT_EQ(c.canvas.stage(), AreaStage::dragging);
    EXPECT_EQ(c.canvas.hint()->texts(),
              QStringList({QStringLiteral("Release to copy"), QStringLiteral("Ctrl"), QStringLiteral("Hold to mark up"),
                           QStringLiteral("esc"), QStringLiteral("Cancel")}));
    const int narrow = c.canvas.hint()->width();
    c.canvas.loupeOn = true;
    // Setting loupeOn alone is not relied on here: refresh() follows each change, and then the
    // hint's texts, its width and the loupe must agree while the drag goes on.
    c.canvas.refresh();
    EXPECT_EQ(c.canvas.hint()->texts(),
              QStringList({QStringLiteral("Release to copy"), QStringLiteral("Ctrl"), QStringLiteral("Hold to mark up"),
                           QStringLiteral("arrows"), QStringLiteral("1 px"), QStringLiteral("esc"),
                           QStringLiteral("Cancel")}));
    EXPECT_GT(c.canvas.hint()->width(), narrow);
    EXPECT_TRUE(c.canvas.loupe()->isVisible());
    c.canvas.loupeOn = false;
    c.canvas.refresh();
    EXPECT_EQ(c.canvas.stage(), AreaStage::dragging);
    EXPECT_EQ(c.canvas.hint()->width(), narrow);
}

TEST(AreaCanvas, MouseUpReportsTheDragInPixelsWithTheMarkUpKey)
{
    Canvas still(false, 2);
    send(still.canvas, QEvent::MouseButtonPress, {100.3, 50});
    send(still.canvas, QEvent::MouseButtonRelease, {100.3, 50});
    ASSERT_EQ(still.finished.size(), 1u);
    // 100.3 points at 2 pixels each are 200.6, rounded to 201. A click without movement is
    // reported too, as an empty rectangle; the canvas does not judge whether it is large enough.
    EXPECT_EQ(still.finished[0].first.rect(), QRectF(201, 100, 0, 0));
    EXPECT_FALSE(still.finished[0].second);

    Canvas c(false, 2);
    c.drag({10, 10}, {110.25, 60});
    send(c.canvas, QEvent::MouseButtonRelease, {110.25, 60}, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(c.finished.size(), 1u);
    // 110.25 points are 220.5 pixels, rounded to 221; less the start at 20 this leaves a width of
    // 201.
    EXPECT_EQ(c.finished[0].first.rect(), QRectF(20, 20, 201, 100));
    EXPECT_TRUE(c.finished[0].second);
    EXPECT_EQ(c.canvas.label()->line(), QStringLiteral("201 \u00D7 100"));
}

// The pointer's last position is (1439, 899), one point short of the screen's edge, so a
// coordinate there counts as the edge itself: at scale 2 it becomes pixel 2880, not 2878. The
// position before it, 1438, is taken as it stands. The rule holds for the start of a drag as well
// as its end and for each axis alone: in the last case y runs from 899, taken as 1800, to 20, a
// height of 1780.
TEST(AreaCanvas, ADragThatEndsOnTheLastPointTakesInTheScreensEdge)
{
    struct Case {
        double scale;
        QPointF from, to;
        QRectF rect;
    };
    const Case cases[] = {
        {1, {0, 0}, {1439, 899}, QRectF(0, 0, 1440, 900)},        {2, {0, 0}, {1439, 899}, QRectF(0, 0, 2880, 1800)},
        {2, {1439, 899}, {0, 0}, QRectF(0, 0, 2880, 1800)},       {1, {0, 0}, {1438, 898}, QRectF(0, 0, 1438, 898)},
        {2, {100, 899}, {1439, 10}, QRectF(200, 20, 2680, 1780)},
    };
    for (const Case& c : cases) {
        Canvas canvas(false, c.scale);
        canvas.drag(c.from, c.to);
        send(canvas.canvas, QEvent::MouseButtonRelease, c.to);
        ASSERT_EQ(canvas.finished.size(), 1u);
        EXPECT_EQ(canvas.finished[0].first.rect(), c.rect) << c.scale << " to " << c.to.x() << "," << c.to.y();
    }
}

TEST(AreaCanvas, SpaceCarriesAndArrowsNudgeTheDrag)
{
    Canvas c;
    c.canvas.nudge(1, 0); // before a drag: nothing
    EXPECT_FALSE(c.canvas.drag());
    c.drag({100, 100}, {200, 200});
    c.canvas.carrying = true;
    send(c.canvas, QEvent::MouseMove, {250, 220});
    // Carrying from (200, 200) to (250, 220) shifts both corners by 50 and 20, so the size stays
    // 100 by 100.
    EXPECT_EQ(c.canvas.drag()->rect(), QRectF(150, 120, 100, 100));
    c.canvas.carrying = false;
    c.canvas.nudge(-1, 0);
    // A nudge moves only the dragged corner, from 250 to 249; the left edge stays at 150.
    EXPECT_EQ(c.canvas.drag()->rect(), QRectF(150, 120, 99, 100));
    EXPECT_EQ(c.canvas.label()->line(), QStringLiteral("99 \u00D7 100"));
}

TEST(AreaCanvas, TheRightButtonCancelsAlsoDuringADrag)
{
    Canvas c;
    send(c.canvas, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    EXPECT_EQ(c.cancelled, 1);
    EXPECT_FALSE(c.canvas.drag());
    // A reported cancel does not shut the canvas: the same one takes a new drag, which the right
    // button then cancels without a finish.
    c.drag({100, 100}, {200, 200});
    send(c.canvas, QEvent::MouseButtonPress, {200, 200}, Qt::RightButton);
    EXPECT_EQ(c.cancelled, 2);
    EXPECT_TRUE(c.finished.empty());
}

TEST(AreaCanvas, PointerMovesWithoutButtonsNoLongerCountDuringADrag)
{
    Canvas c;
    c.drag({100, 100}, {200, 200});
    // During a drag the pointer belongs to the dragged corner. Both calls are ignored, so the
    // pointer and the corner stay at (200, 200).
    c.canvas.movePointer(QPointF(5, 5));
    c.canvas.clearPointer();
    EXPECT_EQ(c.canvas.pointer(), QPointF(200, 200));
    EXPECT_EQ(c.canvas.drag()->corner, QPointF(200, 200));
}
