// The canvas as a picture: where it puts the document, what each mark, the selection, the crop and the
// backdrop paint there, that it shows what Copy makes, its patch cache and its thumbnails.

#include "CanvasFixtures.h"

#include "markup/render/MarkRendering.h"
#include "markup/render/MarkStyle.h"
#include "support/NearColor.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

using namespace markup;
using namespace markup::fixtures;
using testsupport::nearColor;

namespace {

QImage grabbed(MarkupCanvas& canvas)
{
    return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The selection's blue, also where it covers a pixel only in part.
bool selectionBlue(QRgb pixel)
{
    const QColor c = QColor::fromRgb(pixel);
    return c.blue() > c.red() + 60 && c.blue() > c.green() + 20;
}

TEST(MarkupCanvas, FitsThePictureAtMostAtItsNaturalSizeAndCentresIt)
{
    struct Case {
        const char* name;
        QSize picture;
        double scale;
        QSize canvas;
        double zoom;
        QPointF origin;
    } cases[] = {
        {"a small picture at its point size", QSize(400, 300), 2, QSize(600, 500), 0.5, QPointF(200, 175)},
        {"a picture that fills the width", QSize(1000, 800), 1, QSize(540, 640), 0.5, QPointF(20, 120)},
        {"a picture that fills the height", QSize(1000, 800), 1, QSize(740, 440), 0.5, QPointF(120, 20)},
        {"a huge picture in a tiny window", QSize(4000, 3000), 1, QSize(60, 50), 0.01, QPointF(10, 10)},
    };
    for (const Case& c : cases) {
        CanvasRig rig(canvasFrame(c.picture, c.scale), c.canvas);
        EXPECT_DOUBLE_EQ(rig.canvas->zoom(), c.zoom) << c.name;
        EXPECT_EQ(rig.canvas->pictureOrigin(), c.origin) << c.name;
        const QPointF p(123, 45);
        EXPECT_LT(QLineF(rig.canvas->toPicture(rig.canvas->toCanvas(p)), p).length(), 1e-9) << c.name;
    }
}

TEST(MarkupCanvas, ShowsTheCropOnlyOutsideTheCropToolAndLaysTheBackdropAroundIt)
{
    CanvasRig rig(canvasFrame(QSize(1000, 800)), QSize(540, 440));
    rig.editor->choices().setTool(MarkTool::box);
    rig.editor->setCrop(QRectF(100, 100, 400, 200));
    EXPECT_EQ(rig.canvas->shownRect(), QRectF(100, 100, 400, 200));
    EXPECT_DOUBLE_EQ(rig.canvas->zoom(), 1);
    EXPECT_EQ(rig.canvas->toPicture(QPointF(70, 120)), QPointF(100, 100));

    rig.editor->backdrop().toggleBackdrop();
    ASSERT_TRUE(rig.canvas->backdropLayout());
    // 200 px is the shorter side: a margin of 24 px around the crop.
    EXPECT_EQ(rig.canvas->backdropLayout()->canvas, QSizeF(448, 248));
    EXPECT_EQ(rig.canvas->pictureOrigin(), QPointF(70, 120));

    rig.editor->choices().setTool(MarkTool::crop);
    EXPECT_EQ(rig.canvas->shownRect(), QRectF(0, 0, 1000, 800));
    EXPECT_FALSE(rig.canvas->backdropLayout());
    EXPECT_DOUBLE_EQ(rig.canvas->zoom(), 0.5);
}

TEST(MarkupCanvas, AGrabAtNaturalSizeIsTheFlattenedPicture)
{
    CanvasRig rig(canvasFrame(QSize(300, 200), 1, true), QSize(340, 240));
    const QList<Mark> marks{
        Mark(NumberShape{0, QPointF(40, 40), QPointF(120, 70)}, MarkColor::orange),
        Mark(ArrowShape{QPointF(150, 30), QPointF(280, 80)}, MarkColor::red),
        Mark(BoxShape{{QRectF(20, 100, 100, 50)}}, MarkColor::blue),
        Mark(HighlightShape{{QRectF(150, 100, 120, 18)}}, MarkColor::green),
        Mark(TextShape{QStringLiteral("Save"), QRectF(150, 140, 70, 28), 18}, MarkColor::red),
        Mark(BlurShape{{QRectF(230, 150, 60, 40)}, {}, false, 3}),
        Mark(BlurShape{{QRectF(20, 160, 90, 30)}, {}, true, 4}),
    };
    for (const Mark& m : marks)
        rig.editor->addMark(m);
    rig.editor->setCrop(QRectF(10, 10, 280, 180));
    const std::optional<QImage> flat = flattenMarkup(rig.doc(), rig.editor->frame().image);
    ASSERT_TRUE(flat);
    ASSERT_EQ(rig.canvas->zoom(), 1);
    const QPoint origin = rig.canvas->pictureOrigin().toPoint();
    EXPECT_EQ(origin, QPoint(30, 30));

    const QImage shown = grabbed(*rig.canvas).copy(QRect(origin, flat->size()));
    const QImage expected = flat->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(MarkupCanvas, DrawsEachMarkKindWhereItLies)
{
    // At scale 2 in a canvas that halves it: one canvas point is two picture pixels, the unit is 2.
    CanvasRig rig(canvasFrame(QSize(800, 600), 2), QSize(440, 340));
    const QColor grey(200, 200, 200);
    rig.editor->addMark(Mark(BoxShape{{QRectF(100, 100, 200, 100)}}, MarkColor::blue));
    rig.editor->addMark(Mark(HighlightShape{{QRectF(400, 100, 200, 40)}}, MarkColor::green));
    rig.editor->addMark(Mark(NumberShape{0, QPointF(150, 400), std::nullopt}, MarkColor::orange));
    rig.editor->addMark(Mark(BlurShape{{QRectF(500, 350, 150, 100)}, {}, true, 1}));
    rig.editor->addMark(Mark(TextShape{QStringLiteral("Hi"), QRectF(100, 480, 120, 50), 30}, MarkColor::red));
    rig.editor->addMark(Mark(ArrowShape{QPointF(600, 500), QPointF(760, 560)}, MarkColor::red));
    rig.editor->choices().setTool(MarkTool::arrow);
    ASSERT_DOUBLE_EQ(rig.canvas->zoom(), 0.5);
    const QImage image = grabbed(*rig.canvas);
    const auto at = [&](QPointF picturePoint) { return image.pixel(rig.canvas->toCanvas(picturePoint).toPoint()); };

    struct Probe {
        const char* name;
        QPointF point;
        QColor colour;
    } probes[] = {
        {"the box's stroke", QPointF(100, 150), markFill(MarkColor::blue)},
        {"inside the box", QPointF(200, 150), grey},
        {"the badge beside its number", QPointF(172, 400), markFill(MarkColor::orange)},
        {"the cover", QPointF(575, 400), coverColor},
        {"the text's label beside the text", QPointF(106, 505), markFill(MarkColor::red)},
        {"the arrow's shaft", QPointF(680, 530), markFill(MarkColor::red)},
        {"the bare picture", QPointF(700, 50), grey},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(nearColor(at(p.point), p.colour, 3)) << p.name;
    // The highlight tints the picture and lets it show through.
    const QColor tinted = QColor::fromRgb(at(QPointF(500, 120)));
    EXPECT_GT(tinted.green(), tinted.red() + 20);
    EXPECT_GT(tinted.red(), 60);
}

TEST(MarkupCanvas, TheSelectionFramesTheMarkWithHandlesAndFollowsItsDrag)
{
    CanvasRig rig(canvasFrame(QSize(800, 600), 2), QSize(440, 340));
    const Mark box(BoxShape{{QRectF(100, 100, 200, 100)}}, MarkColor::green);
    rig.editor->addMark(box);
    rig.editor->select(box.id());
    const qsizetype before = rig.steps();
    QImage image = grabbed(*rig.canvas);
    // Five points outside the box's left edge, and a white handle on its top-left corner.
    EXPECT_TRUE(selectionBlue(image.pixel(65, 95)));
    EXPECT_TRUE(nearColor(image.pixel(70, 70), Qt::white, 3));

    // Dragged by 100 px: the frame goes with the draft before anything is recorded.
    rig.press(QPointF(200, 100));
    rig.moveTo(QPointF(300, 100));
    image = grabbed(*rig.canvas);
    EXPECT_TRUE(selectionBlue(image.pixel(115, 95)));
    EXPECT_FALSE(selectionBlue(image.pixel(65, 95)));
    EXPECT_EQ(rig.steps(), before);
    rig.release(QPointF(300, 100));
    EXPECT_EQ(rig.steps(), before + 1);
}

TEST(MarkupCanvas, TheCropToolDarkensAroundTheCropAndTheBackdropRoundsTheCorners)
{
    CanvasRig rig(canvasFrame(QSize(800, 600), 2), QSize(440, 340));
    rig.editor->setCrop(QRectF(200, 200, 200, 100));
    rig.editor->choices().setTool(MarkTool::crop);
    QImage image = grabbed(*rig.canvas);
    const auto at = [&](QPointF picturePoint) { return image.pixel(rig.canvas->toCanvas(picturePoint).toPoint()); };
    EXPECT_TRUE(nearColor(at(QPointF(50, 50)), QColor(80, 80, 80), 3));
    EXPECT_TRUE(nearColor(at(QPointF(300, 250)), QColor(200, 200, 200), 3));
    // The brackets sit on the corners.
    EXPECT_TRUE(nearColor(at(QPointF(200, 200)), Qt::white, 3));

    // A display capture on the backdrop is clipped to the backdrop's corners.
    rig.editor->choices().setTool(MarkTool::box);
    rig.editor->setCrop(std::nullopt);
    rig.editor->backdrop().toggleBackdrop();
    image = grabbed(*rig.canvas);
    EXPECT_FALSE(nearColor(at(QPointF(1, 1)), QColor(200, 200, 200), 10));
    EXPECT_TRUE(nearColor(at(QPointF(60, 60)), QColor(200, 200, 200), 3));
    EXPECT_TRUE(nearColor(at(QPointF(400, 300)), QColor(200, 200, 200), 3));
}

TEST(MarkupCanvas, AnUncroppedWindowCaptureKeepsItsOwnCornersOnTheBackdrop)
{
    // A window with small transparent corners of its own, on a backdrop with far rounder ones.
    capture::CapturedFrame window = canvasFrame(QSize(800, 600), 2);
    window.source.kind = capture::CaptureSource::Kind::window;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x + y < 8; ++x)
            window.image.setPixel(x, y, 0);
    CanvasRig rig(window, QSize(440, 340));
    rig.editor->choices().setTool(MarkTool::box);
    // Setting the corners switches the backdrop on.
    rig.editor->backdrop().editBackdrop(backdropWrites::corners(40));
    ASSERT_TRUE(rig.canvas->backdropLayout());
    ASSERT_TRUE(rig.editor->backdrop().cornerRadius());
    const QColor grey(200, 200, 200);
    const auto cornerPixel = [&] {
        const QImage image = grabbed(*rig.canvas);
        return image.pixel(rig.canvas->toCanvas(rig.canvas->shownRect().topLeft() + QPointF(20, 3)).toPoint());
    };
    EXPECT_TRUE(nearColor(cornerPixel(), grey, 3));
    // Cropped, it is no longer the window's own outline: the backdrop's corners clip it.
    rig.editor->setCrop(QRectF(0, 0, 700, 500));
    EXPECT_FALSE(nearColor(cornerPixel(), grey, 10));
}

TEST(MarkupCanvas, TheBackdropFollowsItsSettingsAndTheCanvasSize)
{
    CanvasRig rig(canvasFrame(QSize(800, 600), 2), QSize(440, 340));
    rig.editor->backdrop().editBackdrop(backdropWrites::look(BackdropLook::snow));
    const auto margin = [&] {
        const QPointF corner = rig.canvas->toCanvas(QPointF(0, 0)) - QPointF(6, 6);
        return grabbed(*rig.canvas).pixel(corner.toPoint());
    };
    const QRgb snow = margin();
    rig.editor->backdrop().editBackdrop(backdropWrites::look(BackdropLook::night));
    const QRgb night = margin();
    EXPECT_GT(qGray(snow), qGray(night) + 100);
    // A larger canvas shows it larger, drawn afresh: the old one does not stay behind.
    rig.canvas->resize(QSize(880, 680));
    EXPECT_TRUE(nearColor(margin(), QColor::fromRgb(night), 12));
    EXPECT_FALSE(nearColor(grabbed(*rig.canvas).pixel(40, 30), QColor::fromRgb(night), 30));
}

TEST(MarkupCanvas, KeepsBlurPatchesOnlyForTheBlursItDraws)
{
    CanvasRig rig(canvasFrame(QSize(400, 300), 1, true), QSize(440, 340));
    const Mark blur(BlurShape{{QRectF(50, 50, 120, 80)}, {}, false, 9});
    const Mark box(BoxShape{{QRectF(250, 50, 100, 100)}}, MarkColor::red);
    rig.editor->addMark(blur);
    rig.editor->addMark(box);
    grabbed(*rig.canvas);
    ASSERT_EQ(rig.canvas->cachedPatches(), 1);
    const qint64 made = rig.canvas->blurPatch(blur)->cacheKey();

    // Dragging another mark redraws with the same patch.
    rig.press(QPointF(250, 100));
    rig.moveTo(QPointF(260, 120));
    grabbed(*rig.canvas);
    EXPECT_EQ(rig.canvas->blurPatch(blur)->cacheKey(), made);
    rig.release(QPointF(260, 120));

    // Moving the blur makes a new patch in place of the old one.
    rig.drag(QPointF(100, 52), QPointF(110, 62));
    grabbed(*rig.canvas);
    const std::optional<Mark> moved = rig.doc().findMark(blur.id());
    ASSERT_TRUE(moved);
    EXPECT_NE(rig.canvas->blurPatch(*moved)->cacheKey(), made);
    EXPECT_EQ(rig.canvas->cachedPatches(), 1);

    // A removed blur gives its patch up; undone, it is made again.
    rig.editor->removeMark(blur.id());
    grabbed(*rig.canvas);
    EXPECT_EQ(rig.canvas->cachedPatches(), 0);
    rig.editor->undo();
    grabbed(*rig.canvas);
    EXPECT_EQ(rig.canvas->cachedPatches(), 1);
}

TEST(MarkupCanvas, ThumbnailsFitTheLongerSideAndAreNeverEnlarged)
{
    struct Case {
        const char* name;
        QSize picture;
        std::optional<QRectF> crop;
        QSize pixels;
    } cases[] = {
        {"a wide picture", QSize(3200, 1600), std::nullopt, QSize(160, 80)},
        {"a small picture", QSize(100, 50), std::nullopt, QSize(100, 50)},
        {"the crop only", QSize(1000, 800), QRectF(100, 100, 400, 100), QSize(160, 40)},
    };
    for (const Case& c : cases) {
        CanvasRig rig(canvasFrame(c.picture), QSize(400, 300));
        if (c.crop)
            rig.editor->setCrop(c.crop);
        const std::optional<QImage> thumbnail = rig.canvas->renderThumbnail(160);
        ASSERT_TRUE(thumbnail) << c.name;
        EXPECT_EQ(thumbnail->size(), c.pixels) << c.name;
        EXPECT_EQ(thumbnail->deviceIndependentSize(), QSizeF(c.pixels) / 2) << c.name;
    }

    // The marks are in it; the backdrop is not.
    CanvasRig rig(canvasFrame(QSize(320, 160)), QSize(400, 300));
    rig.editor->addMark(Mark(BlurShape{{QRectF(0, 0, 160, 160)}, {}, true, 1}));
    rig.editor->backdrop().toggleBackdrop();
    const std::optional<QImage> thumbnail = rig.canvas->renderThumbnail(160);
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(nearColor(thumbnail->pixel(20, 40), coverColor, 3));
    EXPECT_TRUE(nearColor(thumbnail->pixel(140, 40), QColor(200, 200, 200), 3));
}

} // namespace

namespace {

// Collects the areas the canvas repaints.
struct RepaintedAreas : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// While a mark is dragged only the area around it is repainted: the window, which keeps what it
// drew before and takes each repainted area anew, must then hold what a full repaint draws, with no
// trail of the mark and no neighbour left out.
TEST(MarkupCanvas, RepaintsDuringADragLeaveWhatAFullRepaintDraws)
{
    CanvasRig rig(canvasFrame(QSize(800, 600), 2, true), QSize(440, 340));
    const Mark arrow(ArrowShape{QPointF(100, 100), QPointF(300, 200)}, MarkColor::red);
    rig.editor->addMark(arrow);
    rig.editor->addMark(Mark(NumberShape{0, QPointF(330, 230), QPointF(420, 300)}, MarkColor::blue));
    rig.editor->addMark(Mark(BlurShape{{QRectF(320, 120, 100, 60)}, {}, false, 5}));
    rig.editor->addMark(Mark(TextShape{QStringLiteral("Near"), QRectF(60, 210, 90, 40), 24}, MarkColor::green));
    rig.canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.canvas.get()));
    QCoreApplication::processEvents();
    rig.press(QPointF(200, 150));
    QCoreApplication::processEvents();
    QImage window = grabbed(*rig.canvas);
    RepaintedAreas repainted;
    rig.canvas->installEventFilter(&repainted);
    for (const QPointF to : {QPointF(240, 170), QPointF(300, 200), QPointF(380, 260), QPointF(160, 240)}) {
        repainted.region = QRegion();
        rig.moveTo(to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !repainted.region.isEmpty(); }));
        EXPECT_NE(repainted.region.boundingRect(), rig.canvas->rect());
        QPainter p(&window);
        p.setClipRegion(repainted.region);
        p.drawImage(0, 0, grabbed(*rig.canvas));
    }
    EXPECT_EQ(window, grabbed(*rig.canvas));
    rig.release(QPointF(160, 240));
}

} // namespace
