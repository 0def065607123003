/*
 * Drives the scene, the size label and the loupe with fixed inputs, then checks the geometry they
 * report and the pixels they paint into off-screen images. The source picture stores each pixel's
 * position in its colour, so a sampled colour shows both which source pixel was drawn and how much
 * it was shaded. State is set first, through calls such as `showIdle`, `showSelection`, `update`
 * or `aim`, and painting then shows that state. Later tests repaint only the region a change
 * reports, or render the real widget, and compare the result with a full drawing.
 */
#include "area/AreaGeometry.h"
#include "area/AreaLabel.h"
#include "area/AreaLoupe.h"
#include "area/AreaScene.h"
#include "look/TextBlock.h"
#include "support/NearColor.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace area;
using testsupport::nearColor;

namespace {

// `fromRgb` drops the alpha byte, so the sampled colours are opaque and compare by red, green and
// blue alone.
QColor at(const QImage& image, int x, int y)
{
    return QColor::fromRgb(image.pixel(x, y));
}

std::string describe(const QColor& c)
{
    return c.name().toStdString();
}

// `colour` darkened by black at `alpha`.
QColor shaded(QColor colour, double alpha)
{
    // Each channel is rounded to the nearest whole value: 150 at alpha 0.2 becomes 120, and 200 at
    // alpha 0.6 becomes 80.
    const auto d = [alpha](int v) { return int(std::lround(v * (1 - alpha))); };
    return QColor(d(colour.red()), d(colour.green()), d(colour.blue()));
}

// A picture whose every pixel tells where it is: red = x, green = y (mod 256), blue 200.
QImage coordinates(int w, int h)
{
    // Both coordinates wrap at 256, so in the 800 by 600 pictures pixel (500, 300) is stored as
    // red 244, green 44.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 200));
    return image;
}

// Runs `paint` on a magenta image. Pixels the callback leaves alone stay magenta, which is how a
// test can tell "not drawn" from "drawn black".
template <typename Paint>
QImage painted(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paint(painter);
    return image;
}

} // namespace

TEST(AreaScene, BeforeADragShadesEverythingLightlyWithACrosshairOnWholePoints)
{
    const QImage frozen = coordinates(200, 100);
    // The scene has the same size as the picture, so one point is one pixel and the sampled
    // coordinates need no scaling.
    AreaScene scene(frozen, frozen.size());
    scene.showIdle(QPointF(40.5, 20.4));
    ASSERT_TRUE(scene.across() && scene.down());
    // The lines are one point thick and start on rounded coordinates: 20.4 goes down to 20 and
    // 40.5 goes up to 41.
    EXPECT_EQ(*scene.across(), QRectF(0, 20, 200, 1));
    EXPECT_EQ(*scene.down(), QRectF(41, 0, 1, 100)); // halves away from zero
    const QImage image = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
    EXPECT_TRUE(nearColor(at(image, 150, 70), shaded(at(frozen, 150, 70), 0.2), 3)) << describe(at(image, 150, 70));
    // The crosshair is white at 0.45 over the shaded picture.
    const QColor under = shaded(at(frozen, 41, 70), 0.2);
    const QColor line = at(image, 41, 70);
    // At (41, 70) the shaded red is 33. White at 0.45 lifts it to about 133, far beyond the margin
    // of 40.
    EXPECT_GT(line.red(), under.red() + 40) << describe(line);
    // The horizontal line must look like the vertical one. The tolerance is wide because the
    // picture below differs: red is about 159 here and 133 there.
    EXPECT_TRUE(nearColor(at(image, 100, 20), at(image, 41, 70), 60));

    // Without a pointer both lines go, but the light shade stays, so column 41 falls back to
    // `under`.
    scene.showIdle(std::nullopt);
    EXPECT_FALSE(scene.across());
    EXPECT_FALSE(scene.down());
    const QImage hidden = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
    EXPECT_TRUE(nearColor(at(hidden, 41, 70), under, 3));
}

TEST(AreaScene, ASelectionDarkensOnlyItsOutsideAndIsOutlined)
{
    const QImage frozen = coordinates(200, 100);
    AreaScene scene(frozen, frozen.size());
    // The selection spans x 50 to 150 and y 20 to 80. The second argument is its dragged corner,
    // here the bottom right.
    scene.showSelection(QRectF(50, 20, 100, 60), QPointF(150, 80));
    EXPECT_FALSE(scene.across());
    const QImage image = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
    EXPECT_TRUE(nearColor(at(image, 100, 50), at(frozen, 100, 50), 3)) << "inside untouched";
    EXPECT_TRUE(nearColor(at(image, 10, 50), shaded(at(frozen, 10, 50), 0.6), 3)) << describe(at(image, 10, 50));
    EXPECT_TRUE(nearColor(at(image, 100, 90), shaded(at(frozen, 100, 90), 0.6), 3));
    // The 1.5-point outline straddles every edge in white: three quarters of the pixel row on either side.
    for (const QPoint p : {QPoint(100, 19), QPoint(100, 20), QPoint(149, 50), QPoint(150, 50), QPoint(100, 79),
                           QPoint(100, 80), QPoint(49, 50), QPoint(50, 50)}) {
        // White covering three quarters gives at least 0.75 × 255, about 191, even over a black
        // channel, hence the limit of 190 on the weakest channel. The points sit at the middle of
        // the edges, clear of the corner grips.
        const QColor c = at(image, p.x(), p.y());
        EXPECT_GE(std::min({c.red(), c.green(), c.blue()}), 190) << p.x() << "," << p.y() << " " << describe(c);
    }
    // Two points inside the top edge the outline has ended and the picture is unshaded again.
    EXPECT_TRUE(nearColor(at(image, 100, 22), at(frozen, 100, 22), 3));
}

TEST(AreaScene, GripsMarkEveryCornerButTheDraggedOne)
{
    struct Case {
        QRectF rect;
        double arm;
    };
    // The arm shrinks with a narrow selection: a width of 20 gives 5, a 200-point square gives 14,
    // and zero width gives 0.
    const Case cases[] = {{{10, 10, 20, 200}, 5}, {{10, 10, 200, 200}, 14}, {{0, 0, 0, 40}, 0}};
    for (const auto& c : cases) {
        const auto grips = gripsFor(c.rect, c.rect.bottomRight());
        for (const Grip& g : grips) {
            // A grip is three points: the end of the horizontal arm, the corner itself, then the
            // end of the vertical arm.
            EXPECT_DOUBLE_EQ(std::abs(g[0].x() - g[1].x()), c.arm);
            EXPECT_DOUBLE_EQ(std::abs(g[2].y() - g[1].y()), c.arm);
            EXPECT_NE(g[1], c.rect.bottomRight());
        }
        // At zero width the bottom-left corner coincides with the dragged bottom-right one, so
        // both drop out and two grips remain.
        EXPECT_EQ(grips.size(), c.rect.width() == 0 ? 2u : 3u);
    }
    // Arms point along the edges into the selection, in the order top-left, bottom-left, top-right.
    const auto grips = gripsFor(QRectF(10, 10, 200, 100), QPointF(210.005, 110));
    // The dragged point is 0.005 away from the corner at x = 210 and that corner is still left
    // out, so the match can't be an exact comparison. The assertion also guards the indexing
    // below.
    ASSERT_EQ(grips.size(), 3u);
    // With an arm of 14, the ends lie at 10 + 14 = 24 from the left or top, 210 - 14 = 196 from
    // the right and 110 - 14 = 96 from the bottom.
    EXPECT_EQ(grips[0], (Grip{QPointF(24, 10), QPointF(10, 10), QPointF(10, 24)}));
    EXPECT_EQ(grips[1], (Grip{QPointF(24, 110), QPointF(10, 110), QPointF(10, 96)}));
    EXPECT_EQ(grips[2], (Grip{QPointF(196, 10), QPointF(210, 10), QPointF(210, 24)}));
}

TEST(AreaScene, GripsArePaintedThickAndWhite)
{
    const QImage frozen(300, 300, QImage::Format_RGB32);
    QImage black = frozen;
    black.fill(Qt::black);
    // On black, the shading outside the selection can't be seen, so any brightness comes from the
    // outline or the grips.
    AreaScene scene(black, black.size());
    scene.showSelection(QRectF(100, 100, 100, 100), QPointF(200, 200));
    const QImage image = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
    // The 3.5-point grip reaches rows that the 1.5-point outline does not.
    EXPECT_GE(at(image, 105, 98).red(), 180) << describe(at(image, 105, 98));
    // Centred on y = 100, the grip runs from 98.25 to 101.75 and covers three quarters of rows 98
    // and 101, about 191 in white. The outline ends at 99.25 and 100.75.
    EXPECT_GE(at(image, 105, 101).red(), 180);
    // The arm from the corner at x = 100 stops at 114, so column 120 has only the outline.
    EXPECT_TRUE(nearColor(at(image, 120, 98), Qt::black, 10)) << "past the 14-point arm";
    EXPECT_TRUE(nearColor(at(image, 120, 102), Qt::black, 10));
    EXPECT_GE(at(image, 195, 98).red(), 180) << "top-right grip";
    EXPECT_GE(at(image, 98, 195).red(), 180) << "bottom-left grip";
    EXPECT_TRUE(nearColor(at(image, 195, 202), Qt::black, 10)) << "no grip at the dragged corner";
    EXPECT_TRUE(nearColor(at(image, 202, 195), Qt::black, 10));
}

TEST(AreaLabel, ShowsTheSizeWithTheSeparatorAtHalfAlpha)
{
    AreaLabel label;
    EXPECT_TRUE(label.line().isEmpty());
    // `update` sets the text and returns the size that fits it; the label is resized to that
    // before it is rendered.
    const QSize size = label.update(1280, 720);
    EXPECT_EQ(label.line(), QStringLiteral("1280 \u00D7 720"));
    EXPECT_EQ(size.height(), 24);
    label.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Empty render flags leave out the window background, so the translucent plate blends with the
    // black fill.
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The plate: the dark window colour 0x15191D at 0.9 over black.
    EXPECT_TRUE(nearColor(at(image, 4, 12), QColor(19, 23, 26), 3)) << describe(at(image, 4, 12));
    EXPECT_TRUE(nearColor(at(image, 0, 0), Qt::black, 3)) << "rounded corner";
    int white = 0, grey = 0;
    for (int x = 9; x < size.width() - 9; ++x)
        for (int y = 0; y < size.height(); ++y) {
            const QColor c = at(image, x, y);
            // Full white marks the digits. The separator at half alpha over the plate has a green
            // of about (255 + 23) / 2 = 139, inside the grey band, while the bare plate at 23
            // counts as neither.
            if (c.red() > 240 && c.green() > 240)
                ++white;
            else if (c.green() > 100 && c.green() < 150 && std::abs(c.red() - c.green()) < 20)
                ++grey;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(grey, 3) << "the half-alpha separator";
    // Zero is a size like any other: it is written out, and the height stays at 24.
    EXPECT_EQ(label.update(0, 0).height(), 24);
    EXPECT_EQ(label.line(), QStringLiteral("0 \u00D7 0"));
}

TEST(AreaLabel, AnotherDigitWidensItByOneDigit)
{
    AreaLabel label;
    const int narrow = label.update(999, 10).width();
    const int wide = label.update(1000, 10).width();
    const double digit = QFontMetricsF(look::systemFont(12, QFont::DemiBold)).horizontalAdvance(u'0');
    // One point of slack allows for widths being whole numbers while the digit's advance is
    // fractional.
    EXPECT_NEAR(wide - narrow, digit, 1) << narrow << " " << wide;
    // Digits of one width: any four-digit width gives the same label.
    EXPECT_EQ(label.update(1111, 10).width(), wide);
}

TEST(AreaLoupe, AimsATwentyOneSquareSpanAtTheTarget)
{
    AreaLoupe loupe(coordinates(800, 600));
    EXPECT_EQ(loupe.size(), QSize(126, 126));
    EXPECT_TRUE(loupe.aim(QPoint(500, 300), std::nullopt));
    // Ten pixels lie on each side of the target, so the span starts at 500 - 10 and 300 - 10. At
    // six points a cell, 21 cells fill the 126-point widget.
    EXPECT_EQ(loupe.span(), QRect(490, 290, 21, 21));
    EXPECT_FALSE(loupe.aim(QPoint(500, 300), std::nullopt)) << "the same aim draws once";
    // The result says whether anything changed. A new selection counts even when the target stays
    // put, and so does dropping it again.
    EXPECT_TRUE(loupe.aim(QPoint(500, 300), QRect(480, 280, 21, 21)));
    EXPECT_FALSE(loupe.aim(QPoint(500, 300), QRect(480, 280, 21, 21)));
    EXPECT_TRUE(loupe.aim(QPoint(500, 300), std::nullopt));
}

TEST(AreaLoupe, ShowsEachPixelAsASixPointCellWithTheTargetFramedInTheAccent)
{
    const QImage frozen = coordinates(800, 600);
    AreaLoupe loupe(frozen);
    loupe.aim(QPoint(500, 300), std::nullopt);
    const QImage image = painted(QSize(126, 126), [&](QPainter& p) { loupe.paintMagnified(p); });
    // Cell (i, j) shows pixel (490 + i, 290 + j); sample inside, away from the grid.
    for (int i : {2, 7, 15, 18})
        for (int j : {3, 9, 16}) {
            // Offsets 2 and 3 fall inside the six-point cell. For i = 2, j = 3 the sample is (14,
            // 21), which must show pixel (492, 293).
            const QColor c = at(image, i * 6 + 2, j * 6 + 3);
            EXPECT_TRUE(nearColor(c, at(frozen, 490 + i, 290 + j), 6)) << i << "," << j << " " << describe(c);
        }
    // The eleventh cell is framed in the dark accent (0xFF8A4C).
    const QColor frame = at(image, 10 * 6 + 3, 10 * 6 - 1);
    // The target's cell starts at 60, so the sample (63, 59) lies just above its top edge, on the
    // frame.
    EXPECT_TRUE(nearColor(frame, QColor(0xFF8A4C), 40)) << describe(frame);
    // The frame is hollow: the middle of the cell still shows the target pixel.
    EXPECT_TRUE(nearColor(at(image, 63, 63), at(frozen, 500, 300), 6));
}

TEST(AreaLoupe, CellsBeyondTheImageStayBlack)
{
    const QImage frozen = coordinates(800, 600);
    AreaLoupe loupe(frozen);
    // Aimed at column 0, the span starts at -10, so cells 0 to 9 have no pixel behind them and
    // cell 10 shows column 0.
    loupe.aim(QPoint(0, 300), std::nullopt);
    QImage image = painted(QSize(126, 126), [&](QPainter& p) { loupe.paintMagnified(p); });
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(nearColor(at(image, i * 6 + 3, 40), Qt::black, 4)) << i;
    EXPECT_TRUE(nearColor(at(image, 10 * 6 + 3, 40 + 24), at(frozen, 0, 290 + 10), 6));

    // At the last column the gap is on the other side: cell 10 shows 799 and cells 11 to 20 lie
    // beyond the image.
    loupe.aim(QPoint(799, 300), std::nullopt);
    image = painted(QSize(126, 126), [&](QPainter& p) { loupe.paintMagnified(p); });
    for (int i = 11; i < 21; ++i)
        EXPECT_TRUE(nearColor(at(image, i * 6 + 3, 40), Qt::black, 4)) << i;
    EXPECT_TRUE(nearColor(at(image, 9 * 6 + 3, 40), at(frozen, 798, 296), 6));
    // The corners outside the rounded border are not drawn.
    EXPECT_EQ(at(image, 0, 0), QColor(Qt::magenta));
}

TEST(AreaLoupe, DarkensTheCellsOutsideTheSelection)
{
    const QImage frozen = coordinates(800, 600);
    AreaLoupe loupe(frozen);
    // The selection ends at the target's column and row: the dragged corner's last pixel.
    loupe.aim(QPoint(500, 300), QRect(400, 200, 101, 101));
    const QImage image = painted(QSize(126, 126), [&](QPainter& p) { loupe.paintMagnified(p); });
    // Cell 5 is pixel 495, inside the selection's columns 400 to 500; cell 15 is pixel 505,
    // outside. The same holds for the rows.
    EXPECT_TRUE(nearColor(at(image, 5 * 6 + 3, 5 * 6 + 3), at(frozen, 495, 295), 6)) << "inside";
    const QColor outside = at(image, 15 * 6 + 3, 5 * 6 + 3);
    EXPECT_TRUE(nearColor(outside, shaded(at(frozen, 505, 295), 0.6), 6)) << describe(outside);
    EXPECT_TRUE(nearColor(at(image, 5 * 6 + 3, 15 * 6 + 3), shaded(at(frozen, 495, 305), 0.6), 6));
    // The selection's edge in white at the target column's right side, half a point either way.
    const int edge = at(image, 66, 33).green() + at(image, 65, 33).green();
    // The edge lies at x = 66, where cell 10 ends, so columns 65 and 66 share the white line.
    // Adding the two makes the check independent of how they split it. Green is only 39 in this
    // row, which lets white stand out.
    EXPECT_GT(edge, at(image, 63, 33).green() + at(image, 69, 33).green() + 150) << edge;
}

TEST(LoupeFrame, StandsEighteenPointsFromTheCornerAwayFromTheSelection)
{
    const QSizeF screen(1440, 900);
    struct Case {
        const char* name;
        // The fixed corner of the drag; empty means there is no drag yet.
        std::optional<QPointF> anchor;
        QPointF corner;
        QPointF origin;
    };
    // The loupe takes 126 points plus an 18-point gap, and must stay 8 points from the screen's
    // edge. Going left from 500 gives 500 - 18 - 126 = 356. From 152 it lands exactly on 8, which
    // is allowed; from 151 it would land on 7, so it goes to 151 + 18 = 169 instead.
    const Case cases[] = {
        {"drag down right", QPointF(100, 100), {300, 250}, {318, 268}},
        {"back above and left", QPointF(600, 500), {400, 300}, {256, 156}},
        // 100 points from the right edge: no room for 18 + 126 + 8, so left of the corner
        {"no room on the right", QPointF(1000, 100), {1340, 300}, {1196, 318}},
        {"no room either side vertically", QPointF(100, 100), {300, 830}, {318, 686}},
        {"idle: up and left", std::nullopt, {500, 500}, {356, 356}},
        {"idle at x 152", std::nullopt, {152, 400}, {8, 256}},
        {"idle at x 151", std::nullopt, {151, 151}, {169, 169}},
        {"idle near the top left", std::nullopt, {100, 100}, {118, 118}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loupeFrame(c.anchor, c.corner, screen), c.origin) << c.name;
    // No room anywhere: the first choice stands.
    EXPECT_EQ(loupeFrame(std::nullopt, {100, 100}, QSizeF(200, 200)), QPointF(-44, -44));
    // From 100 on a 200-point screen, one side gives -44 and the other ends at 118 + 126 = 244, so
    // neither fits. Idle keeps up and left; a drag keeps the side away from its anchor.
    EXPECT_EQ(loupeFrame(QPointF(0, 0), {100, 100}, QSizeF(200, 200)), QPointF(118, 118));
}

TEST(AreaScene, RepaintingOnlyWhatAChangeMarksGivesTheWholePictureOfTheNewState)
{
    // Selections at half points, as on a display of two pixels a point.
    struct Step {
        const char* name;
        std::optional<QPointF> pointer; // before a drag
        std::optional<QRectF> selection;
        QPointF dragged;
        bool partial; // less than the whole screen is repainted
    };
    // The steps build on each other: each starts from the state and pixels the one before left.
    // Only the start of a drag repaints everything, since the shade outside changes from 0.2 to
    // 0.6.
    const Step steps[] = {
        {"the crosshair appears", QPointF(40.4, 30.6), std::nullopt, {}, true},
        {"the crosshair moves", QPointF(61.5, 12), std::nullopt, {}, true},
        {"the crosshair leaves", std::nullopt, std::nullopt, {}, true},
        {"a drag begins", std::nullopt, QRectF(50, 40, 0, 0), {50, 40}, false},
        {"it grows", std::nullopt, QRectF(50, 40, 60.5, 30), {110.5, 70}, true},
        {"it grows a little", std::nullopt, QRectF(50, 40, 61, 30.5), {111, 70.5}, true},
        {"it flips over its anchor", std::nullopt, QRectF(20.5, 10, 29.5, 30), {20.5, 10}, true},
        {"it is carried", std::nullopt, QRectF(90, 55, 29.5, 30), {90, 55}, true},
        {"it spans the screen", std::nullopt, QRectF(0, 0, 160, 100), {160, 100}, true},
    };
    const QImage picture = coordinates(320, 200);
    AreaScene scene(picture, QSize(160, 100));
    // This image lives through the whole loop like a real screen, so a pixel that any step forgets
    // to mark stays stale and shows up as a difference.
    QImage screen = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
    for (const Step& step : steps) {
        if (step.selection)
            scene.showSelection(*step.selection, step.dragged);
        else
            scene.showIdle(step.pointer);
        {
            QPainter p(&screen);
            // The clip keeps all drawing within the reported region; without it, paint landing
            // outside would hide a region that is too small.
            p.setClipRegion(scene.lastChange());
            scene.paintScene(p, scene.lastChange());
        }
        const QImage whole = painted(scene.size(), [&](QPainter& p) { scene.paintScene(p); });
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                differing += screen.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << step.name;
        EXPECT_EQ(scene.lastChange() != QRegion(scene.rect()), step.partial) << step.name;
    }
}

TEST(AreaLoupe, OnScreenItPaintsWhatItsDrawingGives)
{
    // The widget paints in bands through a mask; the drawing clips to the border at once.
    const QImage frozen = coordinates(800, 600);
    AreaLoupe loupe(frozen);
    // The selection ends at column 500 and row 300, so the view holds clear cells, darkened cells
    // and two selection edges.
    loupe.aim(QPoint(500, 300), QRect(480, 285, 21, 16));
    const QImage drawn = painted(loupe.size(), [&](QPainter& p) { loupe.paintMagnified(p); });
    QImage shown(loupe.size(), QImage::Format_RGB32);
    shown.fill(Qt::magenta);
    // `DrawChildren` alone leaves out the window background, which could otherwise cover the
    // magenta in the corners.
    loupe.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside the antialiased edge of the border, which a mask and a clip shade a little apart.
    const QRegion inside = QRegion(2, 2, 122, 122) - QRegion(0, 0, 14, 14) - QRegion(112, 0, 14, 14)
                           - QRegion(0, 112, 14, 14) - QRegion(112, 112, 14, 14);
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += inside.contains(QPoint(x, y)) && !nearColor(at(shown, x, y), at(drawn, x, y), 4);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(at(shown, 0, 0), QColor(Qt::magenta)) << "the corners stay clear";
}
