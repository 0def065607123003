/*
 * Drives the peek overlay through opening, moving on to another picture and closing, and reads
 * back its rectangle, opacity and scene. Motion follows a fake clock, so a test stops an animation
 * at an exact moment with advance(). Where takeStill is set, show() waits for its answer before
 * anything appears; otherwise the overlay is up at once. A generation number tells one opening
 * from the next, which keeps late answers and late removals from touching a newer one. The
 * appearance is global, so the fixture installs a fake and takes it away again.
 */
#include "picker/PeekOverlay.h"
#include "fakes/FakeAppearance.h"
#include "fakes/FakeClock.h"
#include "look/DynamicColor.h"
#include "look/Palette.h"
#include "picker/PeekGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using picker::PeekOverlay;

QImage picture(int w, int h, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void expectRect(const QRectF& got, const QRectF& expected, qreal tolerance, const char* what)
{
    EXPECT_NEAR(got.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(got.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(got.width(), expected.width(), tolerance) << what;
    EXPECT_NEAR(got.height(), expected.height(), tolerance) << what;
}

class PeekOverlayTest : public testing::Test {
protected:
    PeekOverlayTest() { look::installAppearance(&appearance); }
    // Runs before the members are destroyed, so the global appearance never points at a fake that
    // is gone.
    ~PeekOverlayTest() override { look::installAppearance(nullptr); }

    // The overlay covers the whole screen and has its origin there, so screen coordinates are
    // shifted by the screen's top left corner before they are compared with its rectangles.
    QRectF visible() const
    {
        return QRectF(screen->availableGeometry()).translated(-QPointF(screen->geometry().topLeft()));
    }
    QRectF homeOf(const QRectF& globalRow) const
    {
        return globalRow.translated(-QPointF(screen->geometry().topLeft()));
    }

    fakes::FakeAppearance appearance;
    fakes::FakeClock clock;
    // Must stay ahead of row, whose initialiser reads it.
    QScreen* screen = QGuiApplication::primaryScreen();
    PeekOverlay peek{clock};
    // In global coordinates, as show() takes it; homeOf() gives the same row as the overlay sees
    // it.
    const QRectF row = QRectF(screen->geometry().topLeft() + QPointF(120, 200), QSizeF(500, 30));
};

// Black and white stripes 8 pixels wide: sharp where it is shown as it is, grey where blurred.
QImage stripes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    for (int x = 0; x < size.width(); x += 8)
        p.fillRect(x, 0, 8, size.height(), (x / 8) % 2 ? Qt::white : Qt::black);
    return image;
}

// The still behind the peek is taken elsewhere and answered later: the peek appears when it is there,
// as it is without a compositing manager, blurred with one.
TEST_F(PeekOverlayTest, AppearsOnceTheStillOfTheScreenIsThereBlurredWhereTheDesktopShowsThrough)
{
    const struct {
        const char* name;
        bool reduceTransparency;
    } cases[] = {{"no compositing manager", true}, {"a compositing manager", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appearance.setReduceTransparency(c.reduceTransparency);
        std::function<void(QImage)> answer;
        // Keeps the callback instead of answering, so the test decides when the still arrives.
        peek.takeStill = [&](QScreen* on, std::function<void(QImage)> done) {
            EXPECT_EQ(on, screen);
            answer = std::move(done);
        };
        peek.show(screen, picture(400, 300), 1, QStringLiteral("Editor · Report"), row);
        EXPECT_TRUE(peek.isOpen());
        EXPECT_TRUE(peek.awaitingStill());
        EXPECT_FALSE(peek.window()->isVisible()) << "nothing is shown before the still";
        ASSERT_TRUE(answer);

        const QImage still = stripes(screen->geometry().size());
        answer(still);
        // Waits in real time, as the blurred still need not be ready when the answer returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peek.window()->isVisible(); }, 5000));
        const picker::PeekScene& scene = peek.stage()->scene;
        EXPECT_EQ(scene.stillBlurred, !c.reduceTransparency);
        // The fake clock has not moved, so the opening is at its very start however long the still
        // took.
        expectRect(peek.pictureRect(), homeOf(row), 1e-9, "it grows from the row as ever");
        if (c.reduceTransparency) {
            EXPECT_EQ(scene.still, still);
        } else {
            ASSERT_FALSE(scene.still.isNull());
            // The blurred still is kept at no more than an eighth of the width.
            EXPECT_LE(scene.still.width(), still.width() / 8);
            const QColor middle = scene.still.pixelColor(scene.still.width() / 2, scene.still.height() / 2);
            // Equal parts of black and white average about 128. A still that was merely shown
            // smaller without blurring could land on 0 or 255, well outside the 40 allowed.
            EXPECT_NEAR(middle.red(), 128, 40) << "the stripes are blurred into grey";
        }
        // Closes without the animation: the clock does not advance before the next round, which
        // expects the window to be hidden.
        peek.hide(false);
        // Cleared so that the check in the next round proves a fresh request and not the callback
        // left from this one.
        answer = {};
    }
}

TEST_F(PeekOverlayTest, AStillThatArrivesAfterThePeekClosedShowsNothing)
{
    appearance.setReduceTransparency(true);
    std::vector<std::function<void(QImage)>> answers;
    peek.takeStill = [&](QScreen*, std::function<void(QImage)> done) { answers.push_back(std::move(done)); };
    peek.show(screen, picture(400, 300), 1, QString(), row);
    peek.hide(true);
    EXPECT_FALSE(peek.isOpen());
    answers.front()(picture(10, 10));
    // Gives anything the late answer may have queued a chance to run before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(peek.window()->isVisible());

    // Opened again: only the new still counts.
    peek.show(screen, picture(300, 200), 1, QString(), row);
    ASSERT_EQ(answers.size(), 2u);
    // The answer to the first request comes while the second is pending. It must neither show the
    // peek nor end the wait.
    answers.front()(picture(10, 10));
    EXPECT_FALSE(peek.window()->isVisible());
    EXPECT_TRUE(peek.awaitingStill());
    answers.back()(picture(10, 10, Qt::blue));
    // No wait is needed here: with reduced transparency the still is used as it is, so the answer
    // shows the window directly.
    EXPECT_TRUE(peek.window()->isVisible());
}

TEST_F(PeekOverlayTest, GrowsOutOfTheRowAlongItsCurveWhileFadingIn)
{
    peek.show(screen, picture(400, 300), 1, QStringLiteral("Editor · Report"), row);
    ASSERT_TRUE(peek.isOpen());
    EXPECT_TRUE(peek.window()->isVisible());
    EXPECT_EQ(peek.window()->geometry(), screen->geometry()) << "the overlay covers the whole screen";
    expectRect(peek.pictureRect(), homeOf(row), 1e-9, "it starts on the row");
    EXPECT_EQ(peek.opacity(), 0);

    const QRectF fitted = picker::peek::fittedRect(visible(), QSizeF(400, 300));
    clock.advance(150ms);
    // Halfway through the time the curve (0.22, 1), (0.36, 1) has covered 96.14 % of the way.
    const QRectF home = homeOf(row);
    expectRect(peek.pictureRect(), picker::between(home, fitted, 0.96138), 0.05, "halfway in time");
    // The fade runs evenly over 160 ms while the movement takes 300, so at 150 ms the opacity is
    // 150 / 160 = 0.9375.
    EXPECT_NEAR(peek.opacity(), 150.0 / 160.0, 1e-6) << "the fade is even and shorter";
    clock.advance(150ms);
    expectRect(peek.pictureRect(), fitted, 1e-9, "fully open");
    EXPECT_EQ(peek.opacity(), 1);
    EXPECT_EQ(peek.stage()->scene.pictureRect, fitted);
    EXPECT_FALSE(peek.stage()->scene.plate.isEmpty());
    EXPECT_NEAR(peek.stage()->scene.plate.center().x(), fitted.center().x(), 0.5) << "the plate is centred below";
    EXPECT_GT(peek.stage()->scene.plate.top(), fitted.bottom());
}

// Closing takes 240 ms of movement and removes the window 20 ms later. Here the peek is reopened
// 100 ms into a closing, so that removal falls due 160 ms after the reopening and must recognise
// that it is out of date.
TEST_F(PeekOverlayTest, AClosingThatIsOvertakenByAnOpeningLeavesTheOverlayUp)
{
    peek.show(screen, picture(400, 300), 1, QStringLiteral("one"), row);
    clock.advance(300ms);
    peek.hide(true);
    EXPECT_FALSE(peek.isOpen());
    EXPECT_TRUE(peek.window()->isVisible()) << "it shrinks back and fades first";
    clock.advance(100ms);
    peek.show(screen, picture(300, 200), 1, QStringLiteral("two"), row);
    clock.advance(300ms);
    EXPECT_TRUE(peek.isOpen());
    EXPECT_TRUE(peek.window()->isVisible()) << "the older closing's removal found a newer generation";

    peek.hide(true);
    clock.advance(240ms);
    expectRect(peek.pictureRect(), homeOf(row), 1e-9, "shrunk back into its row");
    EXPECT_EQ(peek.opacity(), 0);
    // Fully faded but not yet removed; the next 20 ms take the window down and release the
    // picture.
    EXPECT_TRUE(peek.window()->isVisible());
    clock.advance(20ms);
    EXPECT_FALSE(peek.window()->isVisible());
    EXPECT_TRUE(peek.stage()->scene.picture.isNull()) << "the picture is let go";

    const int generation = peek.generation();
    peek.hide(true);
    EXPECT_EQ(peek.generation(), generation) << "closing a closed peek changes nothing";
}

TEST_F(PeekOverlayTest, ANewPictureMovesOnFromWhereThePictureStands)
{
    const QImage first = picture(400, 300);
    peek.show(screen, first, 1, QStringLiteral("one"), row);
    clock.advance(300ms);
    const int generation = peek.generation();
    const QRectF before = peek.pictureRect();
    peek.show(screen, first, 1, QStringLiteral("one"), row);
    // Time has to pass for this check to mean something: a movement started by mistake would show
    // after 50 ms.
    clock.advance(50ms);
    EXPECT_EQ(peek.pictureRect(), before) << "the picture already shown";

    // Twice the pixels at twice the scale: the same size in points, but a wider one.
    peek.show(screen, picture(1000, 400), 2, QStringLiteral("two"), row);
    EXPECT_EQ(peek.generation(), generation) << "moving on is no new opening";
    expectRect(peek.pictureRect(), before, 1e-9, "no jump");
    clock.advance(200ms);
    // In points the new picture is 1000 / 2 by 400 / 2, so 500 x 200 is fitted, with the move
    // starting from the rectangle of the old one.
    expectRect(peek.pictureRect(), picker::peek::fittedRect(visible(), QSizeF(500, 200)), 1e-9, "moved in 0.2 s");
    EXPECT_EQ(peek.opacity(), 1);
}

// The clock is never advanced, so every state checked here is reached inside the call itself.
TEST_F(PeekOverlayTest, WithReducedMotionItOpensAndClosesAtOnce)
{
    appearance.setReduceMotion(true);
    peek.show(screen, picture(400, 300), 1, QString(), row);
    expectRect(peek.pictureRect(), picker::peek::fittedRect(visible(), QSizeF(400, 300)), 1e-9, "fully open at once");
    EXPECT_EQ(peek.opacity(), 1);
    EXPECT_TRUE(peek.stage()->scene.plate.isEmpty()) << "no caption, no plate";
    peek.hide(true);
    EXPECT_FALSE(peek.window()->isVisible());
}

// A request that cannot be shown is ignored as a whole. It opens nothing and leaves the generation
// alone, and when a peek is already open it changes neither its picture nor its caption.
TEST_F(PeekOverlayTest, PicturesWithoutPixelsOrScaleAndAMissingScreenShowNothing)
{
    peek.show(screen, QImage(), 1, QStringLiteral("x"), row);
    peek.show(screen, picture(40, 30), 0, QStringLiteral("x"), row);
    peek.show(screen, picture(40, 30), -1, QStringLiteral("x"), row);
    peek.show(nullptr, picture(40, 30), 1, QStringLiteral("x"), row);
    EXPECT_FALSE(peek.isOpen());
    EXPECT_FALSE(peek.window()->isVisible());
    EXPECT_EQ(peek.generation(), 0);

    peek.show(screen, picture(40, 30), 1, QStringLiteral("x"), row);
    const QRectF open = peek.pictureRect();
    peek.show(screen, picture(40, 30), 0, QStringLiteral("y"), row);
    EXPECT_EQ(peek.pictureRect(), open) << "an open peek stays as it is";
    EXPECT_EQ(peek.stage()->scene.caption, QStringLiteral("x"));
}

TEST_F(PeekOverlayTest, DrawsThePictureFramedByItsMarksOverTheDimmedStill)
{
    appearance.setReduceMotion(true);
    peek.show(screen, picture(400, 300, QColor(0x20, 0xC0, 0x40)), 1, QStringLiteral("Editor"), row);
    // Put into the scene by hand, since no takeStill is set here. Plain white makes the dimming
    // measurable: 255 * 0.4 * 0.7 = 71.4.
    peek.stage()->scene.still = picture(screen->geometry().width(), screen->geometry().height(), Qt::white);
    const QImage drawn = peek.stage()->grab().toImage();
    const QRectF fitted = peek.pictureRect();
    EXPECT_EQ(drawn.pixelColor(fitted.center().toPoint()), QColor(0x20, 0xC0, 0x40));
    // White under black at 0.6 and then at 0.3: 28 % of its light is left.
    const QColor dimmed = drawn.pixelColor(QPoint(3, 3));
    EXPECT_NEAR(dimmed.red(), 71, 2);
    EXPECT_EQ(dimmed.alpha(), 255);
    // The top-left mark's horizontal arm, 2 points wide along a line 9 points above the picture.
    const QColor accent = look::Palette::accentText().resolve(peek.window());
    // The arm's line is 9 above the picture and 2 thick, so it covers 10 to 8 above; rounding up
    // from 10 picks a row inside it. Seven to the right of the corner is the middle of the
    // 14-point arm.
    const QColor mark = drawn.pixelColor(int(fitted.left() - 9 + 7), int(std::ceil(fitted.top() - 10)));
    EXPECT_NEAR(mark.red(), accent.red(), 8);
    EXPECT_NEAR(mark.green(), accent.green(), 8);
    EXPECT_NEAR(mark.blue(), accent.blue(), 8);
}

} // namespace
