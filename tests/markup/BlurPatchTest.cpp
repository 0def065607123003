// Blur patches: the pixelation's cells and seeded grain, the line cover and its colours.

#include "MarkupFixtures.h"

#include "markup/render/BlurPatch.h"
#include "markup/render/MarkStyle.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <array>

namespace {

using namespace markup;

using markup::fixtures::filled;

std::array<int, 4> rgba(const QImage& image, int x, int y)
{
    const QRgb p = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied).pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

TEST(PixelCells, AreAtLeastEighteenUnitsAndAtMostTwelveAlongASide)
{
    struct Case {
        QSizeF area;
        double unit;
        int columns, rows;
    };
    const Case cases[] = {
        {{100, 40}, 1, 6, 3},     // cell 18
        {{4000, 3000}, 2, 7, 5},  // cell 600, a fifth of the shorter side
        {{10000, 100}, 1, 12, 5}, // cell 20: 500 columns clamped to 12
        {{5, 3}, 1, 1, 1},        // smaller than one cell
        {{36, 36}, 1, 2, 2},      // exactly two cells of 18
        {{37, 36}, 1, 3, 2},      // a sliver more makes a third column
    };
    for (const Case& c : cases) {
        const PixelCells cells = pixelCells(c.area, c.unit);
        EXPECT_EQ(cells.columns, c.columns) << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(cells.rows, c.rows) << c.area.width() << "x" << c.area.height();
    }
}

TEST(PixelateRegion, AveragesEachCellAndAddsTheSeedsGrain)
{
    // Two cells of one colour each; the grain of seed 1234567 is, per colour byte, the first six
    // SplitMix64 outputs mod 9 minus 4: -4, 3, -4, then -3, 4, -4.
    QImage picture(36, 18, QImage::Format_RGB32);
    QPainter(&picture).fillRect(0, 0, 18, 18, QColor(200, 100, 50));
    QPainter(&picture).fillRect(18, 0, 18, 18, QColor(10, 20, 30));
    const auto patch = pixelateRegion(1234567, picture, QRectF(0, 0, 36, 18), 1);
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->size(), QSize(2, 1));
    EXPECT_EQ(rgba(*patch, 0, 0), (std::array<int, 4>{196, 103, 46, 255}));
    EXPECT_EQ(rgba(*patch, 1, 0), (std::array<int, 4>{7, 24, 26, 255}));
}

TEST(PixelateRegion, EachCellIsTheMeanOfThePixelsUnderItInEveryRowAndColumn)
{
    // Four by three cells of 18 x 18, at an offset in a larger white picture, each striped in two
    // colours 40 apart around a mean of its own: a cell read from the wrong row or column, or one
    // pixel's colour in place of the mean, is off by 15 or more.
    const QRect area(10, 6, 72, 54);
    const auto mean = [](int i) { return QColor(30 + i * 17, 220 - i * 15, 40 + (i * 53) % 180); };
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        for (int i = 0; i < 12; ++i) {
            const QColor m = mean(i);
            const QPoint corner = area.topLeft() + QPoint(i % 4 * 18, i / 4 * 18);
            for (int y = 0; y < 18; ++y) {
                const int d = y % 2 ? 20 : -20;
                p.fillRect(corner.x(), corner.y() + y, 18, 1, QColor(m.red() + d, m.green() + d, m.blue() + d));
            }
        }
    }
    const auto patch = pixelateRegion(5, picture, QRectF(area), 1);
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->size(), QSize(4, 3));
    for (int i = 0; i < 12; ++i) {
        const std::array<int, 4> cell = rgba(*patch, i % 4, i / 4);
        const QColor m = mean(i);
        // The grain moves each byte by up to 4, the scaling's rounding by one more.
        const std::array<int, 3> want{m.red(), m.green(), m.blue()};
        for (size_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(cell[c] - want[c]), 5) << "cell " << i % 4 << "," << i / 4 << " channel " << c;
        EXPECT_EQ(cell[3], 255);
    }
}

TEST(PixelateRegion, GrainStaysWithinTheByteAndLeavesAlpha)
{
    // 60 cells draw every grain value many times: without clamping, black would wrap to 252 and
    // white to 3.
    for (const QColor colour : {QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0, 128)}) {
        const QImage picture = filled(QSize(240, 90), colour);
        const auto patch = pixelateRegion(99, picture, QRectF(0, 0, 240, 90), 1);
        ASSERT_TRUE(patch);
        ASSERT_EQ(patch->size(), QSize(12, 5));
        const QImage bytes = patch->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const int base = colour.red() == 255 ? 255 : 0;
        for (int y = 0; y < 5; ++y) {
            const uchar* p = bytes.constScanLine(y);
            for (int i = 0; i < 12 * 4; ++i) {
                if (i % 4 == 3)
                    EXPECT_EQ(p[i], colour.alpha());
                else
                    EXPECT_LE(std::abs(int(p[i]) - base), 4) << "byte " << i << " of row " << y;
            }
        }
    }
}

TEST(PixelateRegion, SameSeedSameGrainOtherSeedOtherGrain)
{
    const QImage picture = filled(QSize(200, 100), QColor(90, 120, 150));
    const QRectF area(10, 10, 180, 80);
    const auto a = pixelateRegion(7, picture, area, 1), again = pixelateRegion(7, picture, area, 1),
               other = pixelateRegion(8, picture, area, 1);
    ASSERT_TRUE(a && again && other);
    EXPECT_EQ(*a, *again);
    EXPECT_NE(*a, *other);
}

TEST(PixelateRegion, AnAreaOutsideThePictureHasNoPatch)
{
    const QImage picture = filled(QSize(100, 100), Qt::white);
    EXPECT_FALSE(pixelateRegion(1, picture, QRectF(150, 150, 40, 40), 1));
    EXPECT_FALSE(pixelateRegion(1, QImage(), QRectF(0, 0, 40, 40), 1));
}

TEST(BlurPatchImage, CoverTinyAreasAndOtherShapesHaveNoPatch)
{
    const QImage picture = filled(QSize(100, 100), Qt::gray);
    EXPECT_FALSE(blurPatchImage(Mark(BlurShape{{QRectF(10, 10, 40, 40)}, {}, true, 1}), picture, 1));
    EXPECT_FALSE(blurPatchImage(Mark(BlurShape{{QRectF(10, 10, 0.5, 40)}, {}, false, 1}), picture, 1));
    EXPECT_FALSE(blurPatchImage(Mark(BoxShape{{QRectF(10, 10, 40, 40)}}), picture, 1));
    const auto pixelated = blurPatchImage(Mark(BlurShape{{QRectF(10, 10, 40, 40)}, {}, false, 1}), picture, 1);
    ASSERT_TRUE(pixelated);
    EXPECT_EQ(pixelated->size(), QSize(3, 3));
    const auto covered = blurPatchImage(Mark(BlurShape{{QRectF(10, 10, 40, 40)}, {QRectF(12, 20, 30, 10)}, false, 1}),
                                        picture, 1);
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->size(), QSize(40, 40));
}

TEST(TextLineColors, SurroundFromTheStripsInkPushedAwayFromIt)
{
    // A grey line of "text" on a light ground that differs above and below it.
    QImage picture = filled(QSize(200, 100), QColor(240, 240, 240));
    QPainter p(&picture);
    p.fillRect(0, 0, 200, 40, QColor(200, 220, 240));  // above
    p.fillRect(0, 60, 200, 40, QColor(240, 220, 200)); // below
    p.fillRect(20, 40, 100, 20, QColor(180, 180, 180));
    p.end();
    const LineColors colors = textLineColors(picture, QRectF(20, 40, 100, 20));
    // Surround: the mean of the two strips; ink: 220 + 4 * (180 - 220) clamped.
    EXPECT_EQ(colors.surround.rgb(), QColor(220, 220, 220).rgb());
    EXPECT_EQ(colors.ink.rgb(), QColor(60, 60, 60).rgb());
}

TEST(TextLineColors, ALineAtTheTopEdgeTakesItsSurroundFromBelowAlone)
{
    QImage picture = filled(QSize(200, 100), QColor(250, 250, 250));
    QPainter p(&picture);
    p.fillRect(0, 20, 200, 80, QColor(30, 60, 90));
    p.fillRect(0, 0, 200, 20, QColor(40, 70, 100));
    p.end();
    const LineColors colors = textLineColors(picture, QRectF(0, 0, 200, 20));
    EXPECT_EQ(colors.surround.rgb(), QColor(30, 60, 90).rgb());
    EXPECT_EQ(colors.ink.rgb(), QColor(70, 100, 130).rgb());
}

TEST(TextLineColors, ALineOutsideThePictureIsMidGrey)
{
    const LineColors colors = textLineColors(filled(QSize(50, 50), Qt::white), QRectF(100, 100, 40, 10));
    EXPECT_EQ(colors.surround.rgb(), QColor(128, 128, 128).rgb());
    EXPECT_EQ(colors.ink.rgb(), QColor(128, 128, 128).rgb());
}

TEST(DrawTextLineCover, PaintsTheLinesAndLeavesTheRestTransparent)
{
    QImage picture = filled(QSize(400, 200), Qt::white);
    QPainter(&picture).fillRect(QRect(20, 40, 300, 20), QColor(30, 30, 30));
    const QRectF area(0, 0, 400, 200), line(20, 40, 300, 20);
    const auto cover = drawTextLineCover({line}, 5, picture, area);
    ASSERT_TRUE(cover);
    ASSERT_EQ(cover->size(), QSize(400, 200));
    // The line's box grown by 12% of its height is opaque surround or bars; beyond it nothing.
    EXPECT_EQ(qAlpha(cover->pixel(30, 50)), 255);
    EXPECT_EQ(qAlpha(cover->pixel(30, 38)), 255);
    for (const QPoint transparent : {QPoint(30, 35), QPoint(10, 50), QPoint(360, 50), QPoint(200, 120)})
        EXPECT_EQ(qAlpha(cover->pixel(transparent)), 0) << transparent.x() << "," << transparent.y();
    // The bars are darker than the surround along the line's middle, and the same for the same seed.
    EXPECT_LT(qGray(cover->pixel(40, 50)), qGray(cover->pixel(40, 38)));
    EXPECT_EQ(*cover, *drawTextLineCover({line}, 5, picture, area));
    EXPECT_NE(*cover, *drawTextLineCover({line}, 6, picture, area));
}

TEST(DrawTextLineCover, IsAtMost2048PixelsOnItsLongerSide)
{
    const QImage picture = filled(QSize(100, 100), Qt::white);
    const auto cover = drawTextLineCover({QRectF(0, 10, 4000, 20)}, 1, picture, QRectF(0, 0, 8192, 1024));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->size(), QSize(2048, 256));
}

TEST(MarkColors, MatchTheirSrgbValuesAndTextColours)
{
    struct Case {
        MarkColor color;
        QColor fill, text;
    };
    const QColor dark(21, 25, 29);
    const Case cases[] = {
        {MarkColor::orange, QColor(255, 138, 76), dark},
        {MarkColor::red, QColor(255, 90, 82), Qt::white},
        {MarkColor::blue, QColor(59, 139, 255), Qt::white},
        {MarkColor::green, QColor(47, 180, 87), Qt::white},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markFill(c.color).rgb(), c.fill.rgb()) << rawValue(c.color).toStdString();
        EXPECT_EQ(markTextColor(c.color).rgb(), c.text.rgb()) << rawValue(c.color).toStdString();
    }
    EXPECT_EQ(coverColor.rgb(), qRgb(35, 42, 49));
}

} // namespace
