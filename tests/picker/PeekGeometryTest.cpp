/*
 * Pins the layout of the peek in numbers: the rectangle a picture is fitted into, the plate for
 * its caption and the corner marks around it. All three are plain calculations from rectangles,
 * with the picture's rectangle as the input of the other two.
 */
#include "picker/PeekGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace picker::peek;

struct FitCase {
    const char* what;
    QRectF visible;
    QSizeF natural;
    QRectF expected;
};

class PeekFitTest : public testing::TestWithParam<FitCase> {};

// The open area leaves 7 % free on each side of the visible one. A picture of 1720 x 688 is halved
// to fit 860 and centred: y = 30 + (800 - 344) / 2 = 258. One empty dimension is enough to count
// as having no size.
TEST_P(PeekFitTest, ShrinksToFitButNeverGrows)
{
    const FitCase& c = GetParam();
    const QRectF got = fittedRect(c.visible, c.natural);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.what;
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-9) << c.what;
    EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << c.what;
    EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << c.what;
}

// A 1000 x 800 visible area below a 30-point panel: the open area is 860 x 688 at (70, 86).
INSTANTIATE_TEST_SUITE_P(Sizes, PeekFitTest,
                         testing::Values(FitCase{"a small picture stays its size, centred", QRectF(0, 30, 1000, 800),
                                                 QSizeF(400, 300), QRectF(300, 280, 400, 300)},
                                         FitCase{"a wide picture fits the width", QRectF(0, 30, 1000, 800),
                                                 QSizeF(1720, 688), QRectF(70, 258, 860, 344)},
                                         FitCase{"a tall picture fits the height", QRectF(0, 30, 1000, 800),
                                                 QSizeF(500, 1376), QRectF(375, 86, 250, 688)},
                                         FitCase{"exactly the open area", QRectF(0, 30, 1000, 800), QSizeF(860, 688),
                                                 QRectF(70, 86, 860, 688)},
                                         FitCase{"no size: the whole open area", QRectF(0, 30, 1000, 800),
                                                 QSizeF(0, 300), QRectF(70, 86, 860, 688)}));

TEST(PeekGeometry, ThePlateHangsBelowThePictureAndKeepsOffTheBottom)
{
    const QRectF visible(0, 30, 1000, 800);
    // The text is rounded up to 100 x 16 and padded by 24 and 8. The plate stands 20 below the
    // picture's bottom at 580 and is centred on it: 500 - 62 = 438.
    EXPECT_EQ(captionPlate(QSizeF(99.2, 15.1), visible, QRectF(300, 280, 400, 300)), QRectF(438, 600, 124, 24));
    // A picture reaching the bottom: the plate stands 6 points above it and overlaps the picture.
    EXPECT_EQ(captionPlate(QSizeF(100, 16), visible, QRectF(70, 100, 860, 720)), QRectF(438, 800, 124, 24));
    // A very long caption is held to the visible width less 48.
    EXPECT_EQ(captionPlate(QSizeF(5000, 16), visible, QRectF(300, 280, 400, 300)).width(), 952);
}

TEST(PeekGeometry, CornerMarksStandNinePointsOutWithFourteenPointArms)
{
    // The marks come top left, top right, bottom left, bottom right, each as arm end, corner, arm
    // end with the horizontal arm first. Here 100 - 9 = 91 is the corner and 91 + 14 = 105 the end
    // of its arm.
    const auto marks = cornerMarks(QRectF(100, 100, 200, 100));
    EXPECT_EQ(marks[0], (Bracket{QPointF(105, 91), QPointF(91, 91), QPointF(91, 105)}));
    EXPECT_EQ(marks[1], (Bracket{QPointF(295, 91), QPointF(309, 91), QPointF(309, 105)}));
    EXPECT_EQ(marks[2], (Bracket{QPointF(105, 209), QPointF(91, 209), QPointF(91, 195)}));
    EXPECT_EQ(marks[3], (Bracket{QPointF(295, 209), QPointF(309, 209), QPointF(309, 195)}));
}

} // namespace
