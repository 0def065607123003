// Drawing and flattening: what marks paint, what they leave alone, the crop, covers over transparent
// pixels, and the backdrop with its shadow.

#include "markup/render/MarkRendering.h"
#include "markup/render/MarkStyle.h"
#include "markup/render/ShadowBlur.h"

#include "MarkupFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using namespace markup;
using markup::fixtures::document;
using markup::fixtures::noisyPicture;

QRgb opaque(QRgb p)
{
    return p | 0xFF000000u;
}

MarkupDocument withMarks(QSizeF size, const QList<Mark>& marks, double unit = 1)
{
    MarkupDocument d = document(size, unit);
    for (const Mark& m : marks)
        d.addMark(m);
    return d;
}

TEST(FlattenMarkup, LeavesEveryPixelOutsideTheMarksAsItWas)
{
    const QImage picture = noisyPicture(QSize(400, 300));
    const QList<Mark> marks{
        Mark(NumberShape{0, QPointF(60, 60), QPointF(140, 90)}, MarkColor::orange),
        Mark(ArrowShape{QPointF(200, 40), QPointF(330, 100)}, MarkColor::red),
        Mark(BoxShape{{QRectF(30, 150, 120, 60)}}, MarkColor::blue),
        Mark(HighlightShape{{QRectF(200, 150, 150, 20)}}, MarkColor::green),
        Mark(TextShape{QStringLiteral("Save"), QRectF(200, 200, 80, 30), 20}, MarkColor::red),
        Mark(BlurShape{{QRectF(300, 220, 80, 60)}, {}, false, 3}),
        Mark(BlurShape{{QRectF(20, 240, 150, 50)}, {QRectF(24, 250, 120, 12)}, false, 4}),
    };
    const MarkupDocument d = withMarks(QSizeF(picture.size()), marks, 1.5);
    const auto flat = flattenMarkup(d, picture);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->size(), picture.size());
    // Strokes reach half the white under-stroke beyond a mark's bounds; a pixel more for smoothing.
    const double reach = style::underStrokeWidth * d.unit / 2 + style::textMargin * d.unit + 1;
    int checked = 0, changedInside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            bool near = false;
            for (const Mark& m : d.marks)
                near = near || m.bounds(d.unit).adjusted(-reach, -reach, reach, reach).contains(centre);
            if (near) {
                changedInside += flat->pixel(x, y) != opaque(picture.pixel(x, y));
                continue;
            }
            ASSERT_EQ(flat->pixel(x, y), opaque(picture.pixel(x, y))) << "at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50000);
    EXPECT_GT(changedInside, 5000);
}

TEST(FlattenMarkup, HasTheCropsSizeAndCutsMarksAtItsEdge)
{
    const QImage picture = noisyPicture(QSize(300, 200));
    MarkupDocument d = withMarks(QSizeF(picture.size()), {Mark(BoxShape{{QRectF(40, 40, 200, 100)}}, MarkColor::red)});
    const auto whole = flattenMarkup(d, picture);
    d.crop = QRectF(100, 20, 120, 60);
    const auto cropped = flattenMarkup(d, picture);
    ASSERT_TRUE(whole && cropped);
    ASSERT_EQ(cropped->size(), QSize(120, 60));
    // The box's top edge runs through the crop: the kept pixels are the whole picture's, unshifted.
    EXPECT_EQ(*cropped, whole->copy(100, 20, 120, 60));
    EXPECT_EQ(cropped->pixel(50, 20), qRgb(255, 90, 82));
}

TEST(FlattenMarkup, ACropOutsideThePictureGivesNothing)
{
    MarkupDocument d = document(QSizeF(100, 100));
    d.crop = QRectF(200, 200, 50, 50);
    EXPECT_FALSE(flattenMarkup(d, noisyPicture(QSize(100, 100))));
    EXPECT_FALSE(flattenMarkup(document(), QImage()));
}

TEST(FlattenMarkup, CoverAndUnpatchableBlursAreOpaqueCoverColour)
{
    const QImage picture = noisyPicture(QSize(200, 100));
    const MarkupDocument d = withMarks(QSizeF(picture.size()),
                                       {Mark(BlurShape{{QRectF(10, 10, 60, 40)}, {}, true, 1}),
                                        Mark(BlurShape{{QRectF(120.25, 10, 0.5, 40)}, {}, false, 1}),
                                        Mark(BlurShape{{QRectF(150, 10, 40, 40)}, {}, false, 1})});
    const auto flat = flattenMarkup(d, picture);
    ASSERT_TRUE(flat);
    const QRgb cover = qRgb(35, 42, 49);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 70; ++x)
            ASSERT_EQ(flat->pixel(x, y), cover) << x << "," << y;
    EXPECT_EQ(flat->pixel(120, 30), cover); // half a pixel wide: no patch, so covered
    EXPECT_NE(flat->pixel(170, 30), cover); // pixelated
}

TEST(FlattenMarkup, NothingOfATransparentCornerShowsThroughAPixelation)
{
    // A window corner: mostly transparent pixels that still carry dark text, one opaque row in four.
    QImage picture(120, 120, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 120; y += 4)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 0, 255));
    const MarkupDocument d = withMarks(QSizeF(picture.size()),
                                       {Mark(BlurShape{{QRectF(0, 0, 120, 120)}, {}, false, 9})});
    const auto flat = flattenMarkup(d, picture);
    ASSERT_TRUE(flat);
    // Under the patch every row looks like its neighbours: the text's rows do not stand out.
    for (int y = 1; y < 119; ++y) {
        const int here = qAlpha(flat->pixel(60, y)), above = qAlpha(flat->pixel(60, y - 1));
        ASSERT_LE(std::abs(here - above), 8) << "row " << y;
    }
    EXPECT_LT(qAlpha(flat->pixel(60, 60)), 128);
}

TEST(FlattenMarkup, ALineCoverKeepsThePixelsBetweenItsLines)
{
    const QImage picture = noisyPicture(QSize(300, 200));
    const QRectF area(20, 20, 260, 160), first(30, 40, 200, 16), second(30, 120, 150, 16);
    const MarkupDocument d = withMarks(QSizeF(picture.size()), {Mark(BlurShape{{area}, {first, second}, false, 2})});
    const auto flat = flattenMarkup(d, picture);
    ASSERT_TRUE(flat);
    for (const QPoint kept : {QPoint(100, 80), QPoint(250, 45), QPoint(25, 100)})
        EXPECT_EQ(flat->pixel(kept), opaque(picture.pixel(kept))) << kept.x() << "," << kept.y();
    for (const QPoint painted : {QPoint(100, 48), QPoint(100, 128)})
        EXPECT_NE(flat->pixel(painted), opaque(picture.pixel(painted))) << painted.x() << "," << painted.y();
}

TEST(DrawMark, ABadgeDrawsItsPointerOnlyFromOutsideItself)
{
    // The pixel 24 units out towards the pointer: the arrow's shaft, or the untouched picture.
    struct Case {
        double pointerDistance;
        bool arrow;
    };
    for (const Case c : {Case{14, false}, Case{40, true}}) {
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        drawMark(p, Mark(NumberShape{1, QPointF(50, 100), QPointF(50 + c.pointerDistance * 2, 100)}, MarkColor::blue),
                 2);
        p.end();
        EXPECT_EQ(canvas.pixel(50 + 24 * 2, 100) == qRgb(0, 0, 0), !c.arrow) << c.pointerDistance;
        EXPECT_EQ(canvas.pixel(50, 100 - 12 * 2), qRgb(59, 139, 255)); // the badge itself
    }
}

TEST(DrawMark, OrangeCarriesDarkTextTheOtherColoursWhite)
{
    for (const MarkColor color : {MarkColor::orange, MarkColor::red, MarkColor::blue, MarkColor::green}) {
        QImage canvas(300, 120, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::gray);
        QPainter p(&canvas);
        drawMark(p, Mark(TextShape{QStringLiteral("HHHH"), QRectF(20, 20, 260, 80), 60}, color), 1);
        p.end();
        int dark = 0, white = 0;
        // Inside the frame, clear of its rounded corners where the white margin shows.
        for (int y = 35; y < 85; ++y)
            for (int x = 40; x < 260; ++x) {
                dark += canvas.pixel(x, y) == qRgb(21, 25, 29);
                white += canvas.pixel(x, y) == qRgb(255, 255, 255);
            }
        const bool orange = color == MarkColor::orange;
        EXPECT_EQ(dark > 500, orange) << rawValue(color).toStdString();
        EXPECT_EQ(white > 500, !orange) << rawValue(color).toStdString();
    }
}

TEST(MarkText, IsDrawnAndMeasuredAtFractionalSizesInTheShippedFont)
{
    const QSizeF small = markTextSize(QStringLiteral("Click Save"), MarkWeight::semibold, 20);
    const QSizeF larger = markTextSize(QStringLiteral("Click Save"), MarkWeight::semibold, 20.5);
    EXPECT_GT(small.width(), 80);
    EXPECT_NEAR(larger.width() / small.width(), 20.5 / 20, 1e-9);
    EXPECT_GT(markTextSize(QStringLiteral("88"), MarkWeight::bold, 20).width(),
              markTextSize(QStringLiteral("88"), MarkWeight::semibold, 20).width());
}

TEST(BlurredShadow, IsTheOpacityInsideAndFadesAcrossTheEdge)
{
    QImage mask(200, 200, QImage::Format_Alpha8);
    mask.fill(Qt::black);
    for (const double opacity : {0.55, 0.3}) {
        const Shadow shadow = blurredShadow(mask, 10, opacity);
        ASSERT_EQ(shadow.margin, 30);
        ASSERT_EQ(shadow.image.size(), QSize(260, 260));
        EXPECT_NEAR(qAlpha(shadow.image.pixel(130, 130)), opacity * 255, 1);
        // Half way at the mask's edge, nothing three deviations out.
        EXPECT_NEAR(qAlpha(shadow.image.pixel(30, 130)), opacity * 255 / 2, 6);
        EXPECT_EQ(qAlpha(shadow.image.pixel(0, 130)), 0);
        for (int x = 1; x < 130; ++x)
            ASSERT_GE(qAlpha(shadow.image.pixel(x, 130)), qAlpha(shadow.image.pixel(x - 1, 130)));
    }
}

TEST(PaintBackdrop, TheCardsShadowIsDarkerOnADarkMiddleStop)
{
    // A flat backdrop of the middle stop: just below the card only the shadow changes the pixel, by
    // its opacity times the share of a Gaussian of deviation b / 2 that lies 0.45 b down (0.816).
    struct Case {
        quint32 stop;
        double opacity;
    };
    for (const Case c : {Case{0x404040, 0.55}, Case{0xE0E0E0, 0.3}}) {
        QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        const QRectF card(100, 100, 200, 200);
        QPainter p(&canvas);
        paintBackdrop(p, ColorStops{c.stop, c.stop, c.stop}, true, QRectF(0, 0, 400, 400), card, 12);
        p.end();
        const int ground = int(c.stop & 0xFF);
        EXPECT_EQ(qRed(canvas.pixel(200, 200)), ground);
        EXPECT_EQ(qRed(canvas.pixel(20, 20)), ground);
        EXPECT_NEAR(qRed(canvas.pixel(200, 300)), ground * (1 - c.opacity * 0.816), 6) << c.opacity;
    }
}

TEST(PaintBackdrop, WithoutShadowPaintsTheGradientOnly)
{
    QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    paintBackdrop(p, ColorStops{0xFF0000, 0x00FF00, 0x0000FF}, false, QRectF(0, 0, 400, 200), QRectF(100, 50, 200, 100),
                  0);
    p.end();
    // Extended beyond both ends of its slight diagonal: pure first and last stops at the corners.
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(399, 199), qRgb(0, 0, 255));
    EXPECT_EQ(qGreen(canvas.pixel(200, 100)) > 100, true); // no card: the middle is the gradient
}

TEST(ComposeOnBackdrop, PlacesThePictureOnTheLayoutsCanvasWithRoundedCorners)
{
    QImage flat(1000, 500, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgb(250, 250, 250));
    Backdrop backdrop;
    backdrop.look = BackdropLook::paper;
    backdrop.shadow = false;
    backdrop.corners = 12;
    const auto composed = composeOnBackdrop(flat, backdrop, 1.0, std::nullopt, 2);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->size(), QSize(1120, 620));
    EXPECT_EQ(composed->pixel(560, 310), qRgb(250, 250, 250));
    // Corner radius 24 pixels: the picture's own corner pixel is backdrop white.
    EXPECT_EQ(composed->pixel(60, 60), qRgb(255, 255, 255));
    // The dark hairline of a bright picture on Paper, two pixels wide along the picture's edge.
    EXPECT_LT(qRed(composed->pixel(560, 60)), 250);
    EXPECT_EQ(composed->pixel(560, 62), qRgb(250, 250, 250));
    // With window corners of its own the picture is not clipped.
    const auto windowed = composeOnBackdrop(flat, backdrop, 0.5, 10.0, 2);
    ASSERT_TRUE(windowed);
    EXPECT_EQ(windowed->pixel(60, 60), qRgb(250, 250, 250));
}

} // namespace
