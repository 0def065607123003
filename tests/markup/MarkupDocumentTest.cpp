/*
 * Exercises the markup document as a plain value, with no editor or history around it. Each test
 * builds one through the fixtures or a static function, changes it directly and reads the result
 * back from its marks and fields. The document, not the caller, decides a badge's number, so
 * adding, replacing and removing marks are checked through the numbers that come out. Operations
 * that must change nothing are compared with a copy taken beforehand, which relies on the exact
 * equality tested further down.
 */
#include "MarkupFixtures.h"

#include <gtest/gtest.h>

using namespace markup;
using namespace markup::fixtures;

// The longer side counts as one unit for each 1600 pixels: 4800 / 1600 gives 3. A picture of 800
// would come to 0.5, but the unit stays at 1. At scale 2 the result is 2, although 2560 / 1600 is
// only 1.6.
TEST(MarkupDocument, UnitFollowsScaleOrLongerSide)
{
    EXPECT_EQ(MarkupDocument::unitFor(QSizeF(2560, 1600), 2), 2);
    EXPECT_EQ(MarkupDocument::unitFor(QSizeF(4800, 2000), 1), 3);
    EXPECT_EQ(MarkupDocument::unitFor(QSizeF(800, 600), 1), 1);
    const MarkupDocument d = MarkupDocument::forPicture(QSizeF(4800, 2000), 1, Backdrop{});
    EXPECT_EQ(d.firstNumber, 1);
    EXPECT_TRUE(d.marks.isEmpty());
    EXPECT_FALSE(d.crop);
    EXPECT_FALSE(d.backdropOn);
}

TEST(MarkupDocument, NumberMarksAreNumberedInOrderUpTo99)
{
    // A new badge gets firstNumber + existing, and 99 is the last number allowed: 95 + 4 = 99 is
    // added, 95 + 5 = 100 is refused. The expected value is not read for refused badges.
    struct Case {
        int firstNumber, existing, expected;
        bool added;
    } cases[] = {
        {1, 0, 1, true}, {1, 98, 99, true}, {1, 99, 0, false}, {95, 4, 99, true}, {95, 5, 0, false}, {99, 0, 99, true},
    };
    for (const Case& c : cases) {
        MarkupDocument d = withBadges(c.existing, c.firstNumber);
        const MarkupDocument before = d;
        // Whatever number the caller put in, the document numbers the badge.
        const bool added = d.addMark(Mark(NumberShape{42, QPointF(5, 5), std::nullopt}));
        EXPECT_EQ(added, c.added) << c.firstNumber << " + " << c.existing;
        if (c.added)
            EXPECT_EQ(d.marks.last().as<NumberShape>()->number, c.expected);
        else
            EXPECT_EQ(d, before) << "a refused badge leaves the document as it was";
    }
}

TEST(MarkupDocument, OtherMarksAreAlwaysAddedOnTop)
{
    MarkupDocument d = withBadges(99);
    EXPECT_TRUE(d.addMark(box(QRectF(0, 0, 10, 10))));
    EXPECT_TRUE(d.marks.last().as<BoxShape>());
    EXPECT_EQ(d.marks.size(), 100);
}

TEST(MarkupDocument, ReplacingKeepsPlaceAndBadgeNumber)
{
    MarkupDocument d = document();
    d.addMark(badge(QPointF(10, 10)));
    const Mark arrow(ArrowShape{QPointF(0, 0), QPointF(50, 50)});
    d.addMark(arrow);
    d.addMark(badge(QPointF(30, 30)));
    d.addMark(badge(QPointF(60, 60)));

    // The third badge sits at index 3 because the arrow lies between the badges. The new shape
    // claims number 7, but replaceMark finds the mark by its id and takes only the position, so
    // the badge stays number 3.
    Mark moved = d.marks[3].moved(QPointF(5, 0));
    moved.setShape(NumberShape{7, QPointF(65, 60), std::nullopt});
    d.replaceMark(moved);
    EXPECT_EQ(d.marks[3].as<NumberShape>()->number, 3);
    EXPECT_EQ(d.marks[3].as<NumberShape>()->at, QPointF(65, 60));

    // Only the id ties a replacement to its place: the kind and the colour may both change.
    d.replaceMark(Mark(arrow.id(), BoxShape{QRectF(1, 2, 3, 4)}, MarkColor::blue));
    ASSERT_TRUE(d.marks[1].as<BoxShape>());
    EXPECT_EQ(d.marks[1].id(), arrow.id());
    EXPECT_EQ(d.marks[1].color(), MarkColor::blue);

    const MarkupDocument before = d;
    d.replaceMark(box(QRectF(0, 0, 1, 1)));
    EXPECT_EQ(d, before) << "an unknown id changes nothing";
}

TEST(MarkupDocument, RemovingRenumbersTheRest)
{
    MarkupDocument d = document();
    d.addMark(badge(QPointF(10, 10)));
    d.addMark(box(QRectF(0, 0, 5, 5)));
    d.addMark(badge(QPointF(20, 20)));
    d.addMark(badge(QPointF(30, 30)));
    // The ids are taken before the removal, since the marks behind the removed one move down an
    // index: the badge numbered 3 goes from index 3 to 2 and becomes number 2.
    const QUuid boxId = d.marks[1].id(), third = d.marks[3].id();
    d.removeMark(d.marks[2].id());
    EXPECT_EQ(numbers(d), (QList<int>{1, 2}));
    EXPECT_EQ(d.marks[1].id(), boxId);
    EXPECT_EQ(d.marks[2].id(), third);

    const MarkupDocument before = d;
    d.removeMark(QUuid::createUuid());
    EXPECT_EQ(d, before);
}

TEST(MarkupDocument, FindsTheFirstMarkWithTheId)
{
    MarkupDocument d = document();
    d.addMark(box(QRectF(0, 0, 5, 5)));
    EXPECT_EQ(d.findMark(d.marks[0].id()), d.marks[0]);
    EXPECT_EQ(d.findMark(std::nullopt), std::nullopt);
    EXPECT_EQ(d.findMark(QUuid::createUuid()), std::nullopt);
}

TEST(MarkupDocument, FirstNumberLimit)
{
    // The limit is the highest first number that still lets the existing badges end at 99: five
    // badges may start at 95 and run 95 to 99. It stays within 1 to 99, so no badges give 99 and a
    // hundred give 1.
    const std::pair<int, int> cases[] = {{0, 99}, {1, 99}, {2, 98}, {5, 95}, {99, 1}, {100, 1}};
    for (const auto& [badges, limit] : cases) {
        MarkupDocument d = document();
        // Appended past addMark, which would refuse the hundredth badge.
        for (int i = 0; i < badges; ++i)
            d.marks.append(badge(QPointF(i, i)));
        EXPECT_EQ(d.firstNumberLimit(), limit) << badges << " badges";
    }
}

TEST(MarkupDocument, TheShownMarksAreThoseThatReachIntoTheCrop)
{
    MarkupDocument d = document();
    d.marks = {badge(QPointF(100, 100)),                               // cut away
               box(QRectF(380, 150, 40, 40)),                          // cut by the crop's left edge
               box(QRectF(360, 150, 40, 40)),                          // touches it from outside
               Mark(ArrowShape{QPointF(500, 300), QPointF(700, 300)}), // level, inside
               Mark(ArrowShape{QPointF(500, 900), QPointF(700, 900)}), // below the picture
               box(QRectF(600, 500, 50, 50))};
    EXPECT_EQ(d.shownMarkCount(), 5) << "no crop: every mark on the picture";
    // The crop begins at x = 400. The box from 380 to 420 reaches in, while the one from 360 to
    // 400 shares only the edge and does not count. With the level arrow and the last box that
    // makes 3. The arrow's two ends have the same y, so a test on the bare rectangle between them
    // would find it empty and lose it.
    d.crop = QRectF(400, 120, 500, 600);
    EXPECT_EQ(d.shownMarkCount(), 3);
    d.crop = QRectF(0, 0, 50, 50);
    EXPECT_EQ(d.shownMarkCount(), 0);
}

TEST(MarkupDocument, EqualityIsExact)
{
    MarkupDocument a = document();
    a.addMark(Mark(BlurShape{QRectF(10, 10, 50, 20), {QRectF(12, 12, 30, 8)}, false, 1}));
    MarkupDocument b = a;
    EXPECT_EQ(a, b);
    b.marks[0].setShape(BlurShape{QRectF(10, 10, 50, 20), {QRectF(12, 12, 30, 8)}, false, 2});
    EXPECT_NE(a, b) << "seeds differ";

    // Qt's fuzzy comparison would call these equal.
    MarkupDocument c = a;
    c.marks[0].setShape(BlurShape{QRectF(10, 10, 50, 20 + 1e-9), {QRectF(12, 12, 30, 8)}, false, 1});
    EXPECT_NE(a, c);
    MarkupDocument e = a;
    e.size = QSizeF(1000, 800 + 1e-9);
    EXPECT_NE(a, e);
    MarkupDocument f = a;
    f.crop = QRectF(0, 0, 100, 100);
    EXPECT_NE(a, f);
    MarkupDocument g = f;
    // Starts at (100, 100) and runs back to (0, 0), which is the same area as the crop of f.
    g.crop = QRectF(100, 100, -100, -100);
    EXPECT_EQ(f, g) << "rectangles compare as the areas they describe";
    MarkupDocument h = a;
    h.backdrop.margin = 0.12 + 1e-12;
    EXPECT_NE(a, h);

    // An edit that copies the same values into a mark's own data is no change.
    MarkupDocument k = a;
    k.marks[0].setColor(a.marks[0].color());
    // Setting a colour gives the mark its own data even when the value is the same, so equality
    // has to look at the contents when the data is not shared.
    EXPECT_FALSE(k.marks[0].isSharedWith(a.marks[0]));
    EXPECT_EQ(a, k);
}

TEST(MarkupDocument, CopiesShareUnchangedMarks)
{
    MarkupDocument a = withBadges(3);
    MarkupDocument b = a;
    b.replaceMark(b.marks[1].moved(QPointF(1, 1)));
    EXPECT_TRUE(b.marks[0].isSharedWith(a.marks[0]));
    EXPECT_FALSE(b.marks[1].isSharedWith(a.marks[1]));
    EXPECT_TRUE(b.marks[2].isSharedWith(a.marks[2]));
    EXPECT_EQ(a.marks[1].as<NumberShape>()->at, QPointF(50, 20)) << "the original is untouched";
}

TEST(MarkValues, ColorsToolsAndShapes)
{
    EXPECT_FALSE(isColored(BlurShape{}));
    for (const MarkShape& shape : {MarkShape(NumberShape{}), MarkShape(ArrowShape{}), MarkShape(BoxShape{}),
                                   MarkShape(HighlightShape{}), MarkShape(TextShape{})})
        EXPECT_TRUE(isColored(shape)) << shape.index();

    // The raw values of the tools run from 1 to 7; anything outside gives no tool, so a bad number
    // cannot turn into one.
    EXPECT_EQ(markToolFromRaw(0), std::nullopt);
    EXPECT_EQ(markToolFromRaw(8), std::nullopt);
    EXPECT_EQ(markToolFromRaw(-1), std::nullopt);
    EXPECT_EQ(markToolFromRaw(7), MarkTool::crop);
    EXPECT_EQ(markToolFromRaw(1), MarkTool::number);

    EXPECT_EQ(rawValue(MarkColor::green), QStringLiteral("green"));
    EXPECT_EQ(markColorFromRaw(QStringLiteral("red")), MarkColor::red);
    EXPECT_EQ(markColorFromRaw(QStringLiteral("purple")), std::nullopt);
}
