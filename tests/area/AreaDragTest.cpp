/*
 * Checks the arithmetic of AreaDrag without a widget: an anchor and a corner kept on whole numbers
 * within the display, and an offset that remembers nudges. update() with false puts the corner on
 * the rounded pointer plus the offset; with true it moves the whole rectangle instead. State
 * carries over from call to call, so the order of update() and nudge() within a test is part of
 * what it checks.
 */
#include "area/AreaDrag.h"

#include <gtest/gtest.h>

using area::AreaDrag;

namespace {

const QSizeF display(1000, 800);

std::string text(QPointF p)
{
    return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
}

} // namespace

struct StartCase {
    QPointF pointer;
    QPointF expected;
};

TEST(AreaDrag, StartsOnTheRoundedClampedPointer)
{
    // The last row has a pointer without a usable x: NaN counts as 0, while y keeps its 5.
    const StartCase cases[] = {
        {{10.5, 20.49}, {11, 20}},      // halves away from zero
        {{-0.5, -3}, {0, 0}},           // -0.5 rounds to -1, then clamps
        {{1000.4, 800.5}, {1000, 800}}, // both ends allowed; beyond clamps to the size
        {{2000, -1e9}, {1000, 0}},      {{qQNaN(), 5}, {0, 5}},
    };
    for (const auto& c : cases) {
        const AreaDrag drag(display, c.pointer);
        EXPECT_EQ(drag.anchor, c.expected) << text(c.pointer);
        EXPECT_EQ(drag.corner, c.expected) << text(c.pointer);
        EXPECT_EQ(drag.offset, QPointF(0, 0));
        EXPECT_EQ(drag.rect().size(), QSizeF(0, 0));
    }
}

struct UpdateCase {
    const char* name;
    QPointF pointer;
    QPointF corner;
    QRectF rect;
};

TEST(AreaDrag, ResizingPutsTheCornerOnTheRoundedPointerWithinTheImage)
{
    // Every row starts from the anchor (100, 100). In the first, 300.5 rounds to 301, which makes
    // the width 201; in the second the corner lies before the anchor, and rect() still has a
    // positive size.
    const UpdateCase cases[] = {
        {"down right", {300.5, 250.2}, {301, 250}, {100, 100, 201, 150}},
        {"up left", {20, 30}, {20, 30}, {20, 30, 80, 70}},
        {"past the right and bottom", {5000, 900}, {1000, 800}, {100, 100, 900, 700}},
        {"past the left and top", {-40, -0.5}, {0, 0}, {0, 0, 100, 100}},
        {"back on the anchor", {100.4, 99.5}, {100, 100}, {100, 100, 0, 0}},
    };
    for (const auto& c : cases) {
        AreaDrag drag(display, {100, 100});
        drag.update(false, c.pointer);
        EXPECT_EQ(drag.corner, c.corner) << c.name;
        EXPECT_EQ(drag.anchor, QPointF(100, 100)) << c.name;
        EXPECT_EQ(drag.rect(), c.rect) << c.name;
    }
}

TEST(AreaDrag, CarryingMovesTheRectangleAndStopsFlushAtTheEdges)
{
    struct Case {
        const char* name;
        QPointF anchor, corner; // rectangle before carrying, set by a resize
        QPointF pointer;
        QRectF rect;
        QPointF corner2;
    };
    // In the first row the pointer goes from (200, 150) to (230, 140), so both corners move by 30
    // and -10. At the bottom right a move of 250 and 140 is asked for, but the corner reaches
    // (1000, 800) after 50 and 40, and the anchor moves by no more than that either.
    const Case cases[] = {
        {"free move", {100, 100}, {200, 150}, {230, 140}, {130, 90, 100, 50}, {230, 140}},
        // left edge at 3 carried by -10 moves by -3 only; the corner leaves the pointer
        {"stops at the left", {3, 100}, {50, 150}, {40, 150}, {0, 100, 47, 50}, {47, 150}},
        {"stops at the bottom right", {900, 700}, {950, 760}, {1200, 900}, {950, 740, 50, 60}, {1000, 800}},
        {"full width keeps x", {0, 100}, {1000, 200}, {700, 210}, {0, 110, 1000, 100}, {1000, 210}},
        {"full width keeps x leftwards", {1000, 100}, {0, 200}, {-50, 190}, {0, 90, 1000, 100}, {0, 190}},
    };
    for (const auto& c : cases) {
        AreaDrag drag(display, c.anchor);
        drag.update(false, c.corner);
        drag.update(true, c.pointer);
        EXPECT_EQ(drag.rect(), c.rect) << c.name;
        EXPECT_EQ(drag.corner, c.corner2) << c.name;
        EXPECT_EQ(drag.offset, QPointF(0, 0)) << c.name;
    }
}

TEST(AreaDrag, AfterCarryingTheCornerReturnsToThePointer)
{
    AreaDrag drag(display, {3, 100});
    drag.update(false, {50, 150});
    drag.update(true, {40, 150});
    // The left edge stopped after 3 of the 10 points, which leaves the corner 7 ahead of the
    // pointer at 40.
    ASSERT_EQ(drag.corner, QPointF(47, 150));
    // Resizing follows the pointer again: 40.2 rounds to 40 and the lead of 7 is gone, while the
    // anchor stays where carrying left it.
    drag.update(false, {40.2, 150});
    EXPECT_EQ(drag.corner, QPointF(40, 150));
    EXPECT_EQ(drag.anchor, QPointF(0, 100));
}

TEST(AreaDrag, NudgesMoveTheCornerAndStayInTheOffset)
{
    AreaDrag drag(display, {100, 100});
    drag.update(false, {300.4, 250});
    drag.nudge(-1, 0);
    drag.nudge(-1, 0);
    drag.nudge(-1, 0);
    // 300.4 rounds to 300, and three nudges of -1 make it 297.
    EXPECT_EQ(drag.corner, QPointF(297, 250));
    EXPECT_EQ(drag.offset, QPointF(-3, 0));
    drag.update(false, {300.4, 250}); // the pointer has not moved
    EXPECT_EQ(drag.corner, QPointF(297, 250));
    drag.nudge(0, 1);
    drag.update(false, {310, 260.6});
    // 310 - 3 = 307; 260.6 rounds to 261 and the nudge down adds 1.
    EXPECT_EQ(drag.corner, QPointF(307, 262));
}

TEST(AreaDrag, ANudgeAtTheEdgeChangesNothing)
{
    AreaDrag drag(display, {100, 100});
    drag.update(false, {1200, 0});
    const AreaDrag before = drag;
    drag.nudge(1, -1);
    // The corner is already at (1000, 0). The offset must not grow either, or later pointer moves
    // would be shifted by steps that never showed.
    EXPECT_EQ(drag, before);
    EXPECT_EQ(drag.corner, QPointF(1000, 0));
    EXPECT_EQ(drag.offset, QPointF(0, 0));
}

TEST(AreaDrag, ANudgeWhileCarryingResizesFromTheFixedAnchor)
{
    AreaDrag drag(display, {100, 100});
    drag.update(false, {200, 200});
    drag.update(true, {210, 200});
    drag.nudge(1, 0);
    EXPECT_EQ(drag.anchor, QPointF(110, 100));
    // Carrying by 10 put the rectangle at 110 to 210; the nudge takes its right edge to 211, hence
    // the width of 101.
    EXPECT_EQ(drag.rect(), QRectF(110, 100, 101, 100));
    // the carried rectangle keeps the nudged width and the offset shifts the pointer
    drag.update(true, {220, 200});
    EXPECT_EQ(drag.rect(), QRectF(120, 100, 101, 100));
    EXPECT_EQ(drag.corner, QPointF(221, 200));
}

TEST(AreaDrag, EqualityComparesEveryNumberExactly)
{
    AreaDrag a(display, {100, 100});
    a.update(false, {200, 200});
    AreaDrag b = a;
    EXPECT_EQ(a, b);
    b.offset = QPointF(1, 0);
    b.corner = a.corner; // same rectangle, only the offset differs
    EXPECT_NE(a, b);
    AreaDrag big(QSizeF(1e9, 1e9), {5e8, 5e8});
    AreaDrag near = big;
    near.corner.rx() += 1; // Qt's fuzzy point comparison calls these equal
    EXPECT_NE(big, near);
}
