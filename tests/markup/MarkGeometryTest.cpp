/*
 * Checks how marks are measured, hit, moved and reshaped, and how the text line helpers turn found
 * lines into rows to cover. Marks come from shape structs or from the fixtures' badge and box;
 * moving or reshaping one yields another mark, which is read back through as(). The TextLines
 * tests work on plain rectangles or on small pictures painted with blocks of ink, and compare the
 * rectangles that come back. Expected values are written out as numbers, so a changed radius,
 * band, margin or clamp fails here. Each test builds its own data, so their order does not matter.
 */
#include "MarkupFixtures.h"

#include "markup/MarkupGeometry.h"
#include "markup/TextLines.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace markup;
using namespace markup::fixtures;

namespace {

// The check is not fatal, so a caller goes on to its next rectangle. A failure is reported at the
// line inside this helper, which is why the printed numbers and a caller's SCOPED_TRACE are needed
// to tell which case broke.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_TRUE(geometry::same(actual, expected))
        << actual.x() << "," << actual.y() << " " << actual.width() << "x" << actual.height();
}

} // namespace

TEST(MarkGeometry, BoundsAndHandles)
{
    const double u = 2;
    // A badge reaches 15 units from its centre: at unit 2 that is 30, so 100 - 30 = 70 and the
    // sides are 60.
    const Mark plain = badge(QPointF(100, 100));
    expectRect(plain.bounds(u), QRectF(70, 70, 60, 60));
    EXPECT_TRUE(plain.handlePoints().isEmpty());

    // The bounds unite the circle with the pointer's tip: x runs from 70 to 400 and y from 20 to
    // 130, hence 330 by 110.
    const Mark tailed = badge(QPointF(100, 100), QPointF(400, 20));
    expectRect(tailed.bounds(u), QRectF(70, 20, 330, 110));
    EXPECT_EQ(tailed.handlePoints(), (QList<QPointF>{QPointF(400, 20)}));

    // The arrow runs leftwards, yet its bounds have a positive size and no allowance for the
    // stroke. The handles stay in from, to order, because reshaping addresses them by index.
    const Mark arrow(ArrowShape{QPointF(50, 10), QPointF(20, 40)});
    expectRect(arrow.bounds(u), QRectF(20, 10, 30, 30));
    EXPECT_EQ(arrow.handlePoints(), (QList<QPointF>{QPointF(50, 10), QPointF(20, 40)}));

    const Mark text(TextShape{QStringLiteral("Hi"), QRectF(5, 6, 70, 30), 20});
    expectRect(text.bounds(u), QRectF(5, 6, 70, 30));
    // Corners go clockwise from the top-left, so handle i and handle (i + 2) % 4 are opposite; the
    // reshaping tests below rely on this numbering.
    EXPECT_EQ(text.handlePoints(), (QList<QPointF>{QPointF(5, 6), QPointF(75, 6), QPointF(75, 36), QPointF(5, 36)}));
}

TEST(MarkGeometry, HitTestReachAndOrder)
{
    MarkupDocument d = document(QSizeF(1000, 800), 2);
    d.addMark(badge(QPointF(100, 100), QPointF(100, 400)));
    // At unit 2 and tolerance 4 the reach is r = 34 around the badge's centre and g = 11 to either
    // side of a line.
    const double t = 4, r = 15 * 2 + t, g = 3.5 * 2 + t;
    struct Case {
        QPointF p;
        bool hit;
        const char* what;
    } badgeCases[] = {
        {QPointF(100 + r, 100), true, "on the hit circle"},
        {QPointF(100 + r + 0.01, 100 - 10), false, "just beyond, away from the tail"},
        {QPointF(100 + g, 300), true, "within g of the tail"},
        {QPointF(100 + g + 0.01, 300), false, "beyond the tail's band"},
        {QPointF(100, 400 + g), true, "past the tail's end, within g"},
    };
    // The tail runs straight down from (100, 100) to (100, 400), so a point's sideways offset is
    // its distance from the tail. In the second case that is 34.01, far more than g, and the
    // distance to the centre is about 35.4, just over r.
    for (const Case& c : badgeCases)
        EXPECT_EQ(d.hitTest(c.p, t).has_value(), c.hit) << c.what;

    d.addMark(box(QRectF(300, 300, 200, 100)));
    d.addMark(Mark(HighlightShape{QRectF(600, 300, 200, 100)}));
    d.addMark(Mark(BlurShape{QRectF(600, 500, 200, 100), {}, false, 0}));
    d.addMark(Mark(TextShape{QStringLiteral("x"), QRectF(300, 500, 200, 100), 20}));
    // Only the box's outline reacts: this point is 50 away from the nearest edge, well over g =
    // 11.
    EXPECT_FALSE(d.hitTest(QPointF(400, 350), t)) << "the middle of a large box";
    EXPECT_TRUE(d.hitTest(QPointF(300 - g, 350), t)) << "the box's outer band edge";
    EXPECT_TRUE(d.hitTest(QPointF(300 + g - 0.01, 350), t)) << "the box's inner band edge";
    // Highlight, blur and text react over their whole area, unlike the box.
    for (QPointF middle : {QPointF(700, 350), QPointF(700, 550), QPointF(400, 550)})
        EXPECT_TRUE(d.hitTest(middle, t)) << middle.x() << "," << middle.y();
    // Filled areas grow by the tolerance alone, not by g: 596 still hits and 595.99 no longer
    // does.
    EXPECT_TRUE(d.hitTest(QPointF(600 - t, 350), t));
    EXPECT_FALSE(d.hitTest(QPointF(600 - t - 0.01, 350), t));

    // A box narrower than the band reacts over its whole grown area.
    MarkupDocument narrow = document();
    narrow.addMark(box(QRectF(100, 100, 6, 200)));
    // The point is 3 from both long sides, within a reach of 3.5 + 1 = 4.5 at unit 1, so the two
    // bands meet and leave no hole.
    EXPECT_TRUE(narrow.hitTest(QPointF(103, 200), 1));

    // Of overlapping marks the later one wins.
    MarkupDocument stacked = document();
    stacked.addMark(Mark(HighlightShape{QRectF(0, 0, 100, 100)}));
    stacked.addMark(Mark(HighlightShape{QRectF(50, 50, 100, 100)}));
    EXPECT_EQ(stacked.hitTest(QPointF(75, 75), 0)->id(), stacked.marks[1].id());
    EXPECT_EQ(stacked.hitTest(QPointF(25, 25), 0)->id(), stacked.marks[0].id());
    EXPECT_FALSE(stacked.hitTest(QPointF(500, 500), 0));

    // A zero-length arrow is measured from its start.
    MarkupDocument dot = document();
    dot.addMark(Mark(ArrowShape{QPointF(10, 10), QPointF(10, 10)}));
    // With no direction to project onto, the distance is simply that to the start: 4.5 is just
    // within 3.5 + 1, and 4.6 is beyond it.
    EXPECT_TRUE(dot.hitTest(QPointF(10, 14.5), 1));
    EXPECT_FALSE(dot.hitTest(QPointF(10, 14.6), 1));
}

TEST(MarkGeometry, MovingKeepsIdentityAndContent)
{
    const QPointF by(10, -5);
    const Mark blur(BlurShape{QRectF(0, 0, 100, 40), {QRectF(5, 5, 50, 10), QRectF(5, 20, 60, 10)}, true, 9});
    // Kept in a named variable because the pointer taken from it below must not outlive the mark.
    const Mark moved = blur.moved(by);
    EXPECT_EQ(moved.id(), blur.id());
    const BlurShape* s = moved.as<BlurShape>();
    EXPECT_EQ(s->rect, QRectF(10, -5, 100, 40));
    // The lines are in picture coordinates, not relative to the area, so they have to shift by the
    // same offset or the cover would slide off its text.
    EXPECT_EQ(s->lines, (QList<QRectF>{QRectF(15, 0, 50, 10), QRectF(15, 15, 60, 10)}));
    EXPECT_TRUE(s->cover);
    EXPECT_EQ(s->seed, 9u);

    const Mark movedBadge = badge(QPointF(1, 1)).moved(by);
    const NumberShape* plain = movedBadge.as<NumberShape>();
    EXPECT_EQ(plain->at, QPointF(11, -4));
    EXPECT_FALSE(plain->pointer) << "an absent pointer stays absent";
    EXPECT_EQ(badge(QPointF(1, 1), QPointF(2, 2)).moved(by).as<NumberShape>()->pointer, QPointF(12, -3));

    const Mark text(TextShape{QStringLiteral("Step"), QRectF(0, 0, 50, 20), 14}, MarkColor::green);
    const Mark movedText = text.moved(by);
    EXPECT_EQ(movedText.as<TextShape>()->frame, QRectF(10, -5, 50, 20));
    EXPECT_EQ(movedText.as<TextShape>()->size, 14);
    EXPECT_EQ(movedText.color(), MarkColor::green);
}

TEST(MarkGeometry, ReshapingRectangles)
{
    const double u = 2;
    const Mark b = box(QRectF(100, 100, 100, 50));
    // The corner opposite the handle stays fixed and the rectangle is spanned from it to the new
    // point. A side shorter than 8 at unit 2 is widened to 8. In the fourth case the fixed corner
    // is (100, 150): the width of 2 becomes 8 and the height is 150 - 20 = 130.
    struct Case {
        int handle;
        QPointF to;
        QRectF expected;
        const char* what;
    } cases[] = {
        {0, QPointF(250, 180), QRectF(200, 150, 50, 30), "top-left past bottom-right flips about the old corner"},
        {0, QPointF(200, 150), QRectF(200, 150, 8, 8), "onto the opposite corner gives the minimum at that corner"},
        {2, QPointF(300, 300), QRectF(100, 100, 200, 200), "bottom-right grows"},
        {1, QPointF(102, 20), QRectF(100, 20, 8, 130), "a too short side grows to the right"},
        {3, QPointF(50, 149), QRectF(50, 100, 150, 49), "bottom-left"},
    };
    for (const Case& c : cases) {
        const Mark reshaped = b.reshaped(c.handle, c.to, u);
        EXPECT_EQ(reshaped.id(), b.id());
        EXPECT_EQ(reshaped.color(), b.color());
        SCOPED_TRACE(c.what);
        expectRect(reshaped.as<BoxShape>()->rect, c.expected);
    }

    const Mark blur(BlurShape{QRectF(0, 0, 100, 40), {QRectF(5, 5, 50, 10)}, true, 3});
    const Mark reshapedBlur = blur.reshaped(2, QPointF(200, 80), u);
    const BlurShape* s = reshapedBlur.as<BlurShape>();
    // The lines were found for the old area and say nothing about the new one, so reshaping drops
    // them, while the cover flag and the seed stay.
    EXPECT_TRUE(s->lines.isEmpty());
    EXPECT_TRUE(s->cover);
    EXPECT_EQ(s->seed, 3u);
    expectRect(s->rect, QRectF(0, 0, 200, 80));

    // A badge without a pointer gets one here, although it has no handles yet: the index does not
    // matter and the centre stays put.
    const Mark tailed = badge(QPointF(10, 10)).reshaped(3, QPointF(80, 90), u);
    EXPECT_EQ(tailed.as<NumberShape>()->pointer, QPointF(80, 90));
    EXPECT_EQ(tailed.as<NumberShape>()->at, QPointF(10, 10));
    const Mark arrow = Mark(ArrowShape{QPointF(0, 0), QPointF(10, 10)});
    EXPECT_EQ(arrow.reshaped(0, QPointF(5, 5), u).as<ArrowShape>()->from, QPointF(5, 5));
    // Index 0 moves the start; another index, such as 7, moves the end instead of being rejected.
    EXPECT_EQ(arrow.reshaped(7, QPointF(5, 5), u).as<ArrowShape>()->to, QPointF(5, 5));
}

TEST(MarkGeometry, ReshapingTextScalesWithinFontBounds)
{
    const double u = 2;
    // Font 20 u, height 30 u; opposite corner of handle 2 is the top-left (100, 100).
    const Mark text(TextShape{QStringLiteral("Note"), QRectF(100, 100, 80, 60), 40});
    // The factor is the vertical distance from the fixed corner divided by the old height, and it
    // scales width, height and font size alike. For handle 0 dragged to y 40 the fixed corner is
    // (180, 160): 120 / 60 = 2, so the frame is 160 by 120 and starts at (20, 40).
    struct Case {
        int handle;
        QPointF to;
        QRectF frame;
        double size;
    } cases[] = {
        {2, QPointF(0, 100 + 600), QRectF(100, 100, 80 * 4.8, 60 * 4.8), 192}, // factor 10 clamped to 96u/20u
        {2, QPointF(500, 220), QRectF(100, 100, 160, 120), 80},                // only the vertical distance counts
        {2, QPointF(100, 101), QRectF(100, 100, 32, 24), 16},                  // clamped up to 8u/20u
        {0, QPointF(0, 40), QRectF(20, 40, 160, 120), 80},                     // about the bottom-right
        {1, QPointF(0, 40), QRectF(100, 40, 160, 120), 80},                    // about the bottom-left
        {3, QPointF(0, 220), QRectF(20, 100, 160, 120), 80},                   // about the top-right
    };
    for (const Case& c : cases) {
        const Mark reshapedText = text.reshaped(c.handle, c.to, u);
        const TextShape* s = reshapedText.as<TextShape>();
        SCOPED_TRACE(c.handle);
        expectRect(s->frame, c.frame);
        EXPECT_DOUBLE_EQ(s->size, c.size);
        EXPECT_EQ(s->text, QStringLiteral("Note"));
    }
    // A frame without height would mean dividing by zero, so the mark comes back unchanged.
    const Mark flat(TextShape{QStringLiteral("x"), QRectF(0, 0, 10, 0), 12});
    EXPECT_EQ(flat.reshaped(2, QPointF(50, 50), u), flat);
}

TEST(TextLines, CoveredLinesNeedTheirMiddleAndHalfTheirHeight)
{
    // The drag spans x 100 to 400 and y 100 to 200. A line counts if its vertical middle lies in
    // that range, edges included, and if it overlaps sideways by at least half its own height.
    const QRectF drag(100, 100, 300, 100);
    const QList<QRectF> lines = {
        QRectF(50, 110, 200, 20),  // taken, cut at the left
        QRectF(120, 185, 100, 20), // middle 195 inside
        QRectF(120, 192, 300, 20), // middle 202 outside, though mostly overlapping
        QRectF(390, 150, 100, 20), // overlaps 10 < 10? exactly half: taken
        QRectF(391, 150, 100, 20), // overlaps 9 < 10: dropped
        QRectF(120, 80, 100, 40),  // middle 100 on the edge: taken
    };
    const QList<QRectF> covered = coveredTextLines(lines, drag);
    // Lines are cut to the drag only sideways. The second one keeps its full height down to 205,
    // past the drag's bottom at 200, so that letters are not covered by halves.
    const QList<QRectF> expected = {QRectF(100, 110, 150, 20), QRectF(120, 185, 100, 20), QRectF(390, 150, 10, 20),
                                    QRectF(120, 80, 100, 40)};
    ASSERT_EQ(covered.size(), expected.size());
    for (qsizetype i = 0; i < covered.size(); ++i)
        expectRect(covered[i], expected[i]);
}

// Three rows of words (blocks of ink) from x 20 to 300, at y 40, 80 and 120, each 14 high.
QImage threeRowsOfWords(bool dark, bool framed)
{
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(dark ? QColor(30, 32, 36) : QColor(250, 250, 250));
    QPainter p(&picture);
    const QColor ink = dark ? QColor(230, 230, 230) : QColor(25, 25, 25);
    // Odd letters start 3 lower and are 3 shorter, so all share one bottom edge while the tops are
    // ragged. Letters are 2 pixels apart and words 10.
    for (const int y : {40, 80, 120})
        for (int x = 20; x < 300; x += 40)
            for (int letter = 0; letter < 4; ++letter)
                p.fillRect(x + letter * 8, y + (letter % 2) * 3, 6, 14 - (letter % 2) * 3, ink);
    if (framed) {
        p.fillRect(12, 0, 1, 200, QColor(160, 160, 160));
        p.fillRect(0, 150, 400, 1, QColor(160, 160, 160));
    }
    return picture;
}

TEST(TextLines, ABlurCoversWhateverTextLiesInsideIt)
{
    const QRectF one(20, 40, 280, 14), two(20, 80, 280, 14), three(20, 120, 280, 14);
    const QRectF drag(10, 30, 320, 115);
    // A covered row spans the drag's full width, x 10 to 330, and not just the ink, so the cover
    // does not give away the line's length.
    const QList<QRectF> rows{QRectF(10, 40, 320, 14), QRectF(10, 80, 320, 14), QRectF(10, 120, 320, 14)};
    struct Case {
        const char* name;
        bool dark;
        bool framed;
        QList<QRectF> lines;
        QRectF drag;
        // Covering line by line is all or nothing: a single row of ink that the lines do not
        // account for empties the result.
        QList<QRectF> covered; // none: the whole area is pixelated
    } cases[] = {
        {"each line across the blur", false, false, {one, two, three}, drag, rows},
        {"a line cut at a word gap is one row again",
         false,
         false,
         {QRectF(20, 40, 120, 14), QRectF(160, 41, 140, 13), two, three},
         drag,
         rows},
        {"a word left out of its line is covered with its row",
         true,
         false,
         {QRectF(20, 40, 200, 14), two, QRectF(60, 120, 240, 14)},
         drag,
         rows},
        {"a full stop found apart joins its line", false, false, {one, QRectF(296, 51, 3, 3), two, three}, drag, rows},
        {"the edges of a frame are no text", false, true, {one, two, three}, QRectF(10, 30, 320, 125), rows},
        {"a line the finder missed pixelates the whole area", false, false, {one, three}, drag, {}},
        {"on a dark panel as well", true, false, {one, three}, drag, {}},
        {"a line the blur's edge cuts through pixelates", false, false, {two, three}, QRectF(10, 50, 320, 95), {}},
        {"no lines", false, false, {}, drag, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> covered = blurLines(threeRowsOfWords(c.dark, c.framed), c.lines, c.drag);
        // Fatal on purpose: the loop below indexes both lists by the same i.
        ASSERT_EQ(covered.size(), c.covered.size());
        for (qsizetype i = 0; i < covered.size(); ++i)
            expectRect(covered[i], c.covered[i]);
    }
}

// Rows of seven words (blocks of ink, the odd letters 3 pixels shorter) from x 20 to 289, each 14
// high from its top.
QImage rowsOfWords(const QList<int>& tops, bool dark, bool framed)
{
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(dark ? QColor(30, 32, 36) : QColor(250, 250, 250));
    QPainter p(&picture);
    const QColor ink = dark ? QColor(230, 230, 230) : QColor(25, 25, 25);
    for (const int y : tops)
        for (int x = 20; x < 300; x += 40)
            for (int letter = 0; letter < 4; ++letter)
                p.fillRect(x + letter * 8, y + (letter % 2) * 3, 6, 14 - (letter % 2) * 3, ink);
    if (framed)
        p.fillRect(12, 0, 1, 200, QColor(160, 160, 160));
    return picture;
}

TEST(TextLines, AFoundLineGrowsToItsWholeRowOfInkWithAMarginThatKeepsOffItsNeighbours)
{
    // The finder's box of one word, without the tall letters' tops: 11 high, a margin of 2.
    const auto word = [](int x, int top) { return QRectF(x, top + 3, 30, 11); };
    // The ink runs from x 20 to 290 and is 14 high; 2 more on each side give 18, 274 wide and 18
    // high.
    const auto row = [](int top) { return QRectF(18, top - 2, 274, 18); };
    // With tops 40 and 57 the ink ends at 54 and starts again at 57. Each row takes only 1 of the
    // 3 free pixels, so the rectangles end at 55 and start at 56, leaving one pixel row clear.
    // Pieces of one row merge at the place of the first piece found, so the result is not sorted
    // from top to bottom.
    struct Case {
        const char* name;
        QList<int> tops;
        bool dark;
        bool framed;
        QList<QRectF> found;
        QList<QRectF> rows;
    } cases[] = {
        {"a word in the middle takes its row from the first letter to the last",
         {40, 80, 120},
         false,
         false,
         {word(140, 80)},
         {row(80)}},
        {"the pieces of a row are one row, in the order found",
         {40, 80, 120},
         false,
         false,
         {word(260, 80), word(20, 40), word(100, 80)},
         {row(80), row(40)}},
        {"light text on a dark panel", {40, 80, 120}, true, false, {word(100, 120)}, {row(120)}},
        {"a frame's edge ends the row and takes no margin", {40, 80, 120}, false, true, {word(100, 40)}, {row(40)}},
        {"rows 3 pixels apart leave each other one clear row",
         {40, 57},
         false,
         false,
         {word(100, 40), word(100, 57)},
         {QRectF(18, 38, 274, 17), QRectF(18, 56, 274, 17)}},
        {"a box over several rows is no line",
         {40, 80, 120},
         false,
         false,
         {QRectF(20, 40, 30, 94), word(100, 40), word(100, 80), word(100, 120)},
         {row(40), row(80), row(120)}},
        {"a box with no ink under it stays as found",
         {40},
         false,
         false,
         {QRectF(320, 160, 40, 11)},
         {QRectF(320, 160, 40, 11)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QRectF> rows = inkRows(rowsOfWords(c.tops, c.dark, c.framed), c.found);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            expectRect(rows[i], c.rows[i]);
    }
}

TEST(TextLines, CoverPatternIsRepeatableAndHasAtLeastFourBars)
{
    // A width of 5 would give a single bar or so by the spacing below; the minimum of four applies
    // instead.
    const CoverPattern shortLine = coverPattern(42, 5, 20);
    EXPECT_EQ(shortLine.bars.size(), 4);
    const CoverPattern a = coverPattern(0x1234, 400, 20), b = coverPattern(0x1234, 400, 20);
    EXPECT_EQ(a.span, b.span);
    EXPECT_EQ(a.bars, b.bars);
    EXPECT_GE(a.span, 400 * 0.84);
    EXPECT_LT(a.span, 400.0);
    // One bar per 16 of span at height 20, plus one: a span between 336 and 400 gives 22 to 26
    // bars.
    EXPECT_EQ(a.bars.size(), std::lround(a.span / 16) + 1);
    for (double bar : a.bars) {
        EXPECT_GE(bar, 0.25);
        EXPECT_LT(bar, 0.85);
    }
    EXPECT_NE(coverPattern(0x1235, 400, 20).bars, a.bars);

    // SplitMix64 from seed 0: the first output is 0xE220A8397B1DCDAF.
    const double u0 = static_cast<double>(0xE220A8397B1DCDAFull >> 11) * 0x1.0p-53;
    EXPECT_EQ(coverPattern(0, 100, 10).span, 100 * (0.84 + 0.16 * u0));
    // Rounding NaN to an integer has no defined result, so the bar count must not depend on it;
    // the minimum applies.
    EXPECT_EQ(coverPattern(1, std::nan(""), 10).bars.size(), 4);
}
