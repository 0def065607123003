/*
 * Checks how badges are numbered across pictures: which number the kept part of a picture ends on,
 * and when the next picture is offered to go on from it. The last kept number is what a copy
 * leaves behind as a trail with a time. From the trail and the present time, continuationOffer()
 * derives a first number and an age label, and recordFirstNumber() on the history applies it as
 * one undoable step. The time is passed in, so every age here is exact.
 */
#include "MarkupFixtures.h"

#include "markup/MarkupHistory.h"
#include "markup/StepNumbering.h"

#include <gtest/gtest.h>

using namespace markup;
using namespace markup::fixtures;

// A badge counts as kept while its centre is less than 17.5 units from the crop, with the unit u =
// 2 making that 35 pixels. The result is the number of the last such badge, not how many there
// are.
TEST(StepNumbering, LastKeptNumberIsTheLastBadgeReachingTheKeptArea)
{
    EXPECT_EQ(document().lastKeptNumber(), std::nullopt);
    MarkupDocument noBadges = document();
    noBadges.addMark(box(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(noBadges.lastKeptNumber(), std::nullopt);

    const double u = 2;
    MarkupDocument d = document(QSizeF(1000, 800), u);
    for (double x : {100.0, 200.0, 300.0, 600.0, 700.0})
        d.addMark(badge(QPointF(x, 100)));
    d.addMark(box(QRectF(900, 100, 20, 20)));
    EXPECT_EQ(d.lastKeptNumber(), 5);
    d.crop = QRectF(0, 0, 400, 400);
    EXPECT_EQ(d.lastKeptNumber(), 3) << "badges 4 and 5 are cropped away";

    // The limit itself is out: 17.49 * 2 = 34.98 pixels still reaches the crop, 17.5 * 2 = 35 no
    // longer does. A negative distance puts the centre inside.
    const std::pair<double, std::optional<int>> reach[] = {
        {17 * u, 4}, {17.49 * u, 4}, {17.5 * u, 3}, {18 * u, 3}, {-10, 4}};
    for (const auto& [outside, expected] : reach) {
        MarkupDocument e = d;
        // Badge 4 starts at x = 600, and the shift puts its centre at 400 + outside. For 34 that
        // is -166, giving x = 434.
        e.replaceMark(e.marks[3].moved(QPointF(400 + outside - 600, 0)));
        EXPECT_EQ(e.lastKeptNumber(), expected) << "centre " << outside << " px outside the crop";
    }
    // Distance to a corner counts diagonally.
    MarkupDocument corner = d;
    corner.replaceMark(corner.marks[4].moved(QPointF(400 + 20 - 700, 400 + 20 - 100)));
    // Badge 5 now stands at (420, 420), and 20 * sqrt(2) = 28.3 is under 35. The answer is 5
    // although badge 4 is still cropped away.
    EXPECT_EQ(corner.lastKeptNumber(), 5) << "28.3 px from the corner";
    corner.replaceMark(corner.marks[4].moved(QPointF(5, 5)));
    // The second move starts from (420, 420) and ends at (425, 425). Either axis alone is 25 away,
    // so a check by axis would wrongly keep it.
    EXPECT_EQ(corner.lastKeptNumber(), 3) << "35.4 px from the corner";
}

// Ages are rounded down to whole minutes and then whole hours: 5400 s is 1.5 h and reads as 1.
// There is no unit above the hour.
TEST(StepNumbering, AgeLabels)
{
    const std::pair<double, const char*> cases[] = {
        {0, "just now"},   {59.9, "just now"}, {60, "1 min ago"},    {119, "1 min ago"},          {3599, "59 min ago"},
        {3600, "1 h ago"}, {5400, "1 h ago"},  {86'399, "23 h ago"}, {36'000'000, "10000 h ago"},
    };
    for (const auto& [age, label] : cases)
        EXPECT_EQ(ageLabel(age), QString::fromUtf8(label)) << age;
}

// An offer needs a trail between 0 and just under 24 hours old, a document that does not already
// continue, and room up to 99 for the badges present. With five badges the first may be at most
// 95, as 95 to 99 are five numbers.
TEST(StepNumbering, ContinuationOffer)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    // A negative age gives a trail from the future, as after the clock has been set back.
    const auto trailMadeAgo = [&](int last, qint64 msecs) { return capture::NumberTrail{last, now.addMSecs(-msecs)}; };
    const MarkupDocument fresh = document();
    using Offer = MarkupDocument::Offer;
    struct Case {
        MarkupDocument document;
        capture::NumberTrail trail;
        std::optional<Offer> offer;
        const char* what;
    } cases[] = {
        {fresh, trailMadeAgo(7, 30'000), Offer{8, QStringLiteral("just now")}, "30 s"},
        {fresh, trailMadeAgo(7, 3'599'000), Offer{8, QStringLiteral("59 min ago")}, "59 min 59 s"},
        {fresh, trailMadeAgo(7, 5'400'000), Offer{8, QStringLiteral("1 h ago")}, "90 min"},
        {fresh, trailMadeAgo(7, 86'399'999), Offer{8, QStringLiteral("23 h ago")}, "just under a day"},
        {fresh, trailMadeAgo(7, 86'400'000), std::nullopt, "a day"},
        {fresh, trailMadeAgo(7, 90'000'000), std::nullopt, "more than a day"},
        {fresh, trailMadeAgo(7, -1), std::nullopt, "a millisecond in the future"},
        {fresh, trailMadeAgo(7, -3'600'000), std::nullopt, "an hour in the future"},
        {fresh, capture::NumberTrail{7, QDateTime()}, std::nullopt, "no date"},
        {withBadges(0, 8), trailMadeAgo(7, 1000), std::nullopt, "the document already continues"},
        {withBadges(5), trailMadeAgo(95, 1000), std::nullopt, "96 is past the limit of 95"},
        {withBadges(5), trailMadeAgo(94, 1000), Offer{95, QStringLiteral("just now")}, "95 fits"},
        {fresh, trailMadeAgo(99, 1000), std::nullopt, "nothing follows 99"},
        {fresh, trailMadeAgo(-3, 1000), std::nullopt, "a damaged trail"},
    };
    for (const Case& c : cases) {
        const auto offer = c.document.continuationOffer(now, c.trail);
        // Presence is compared first, and the fields only when both sides have an offer, so a
        // mismatch is reported without reading an empty optional.
        EXPECT_EQ(offer.has_value(), c.offer.has_value()) << c.what;
        if (offer && c.offer) {
            EXPECT_EQ(offer->number, c.offer->number) << c.what;
            EXPECT_EQ(offer->age, c.offer->age) << c.what;
        }
    }
}

TEST(StepNumbering, TakingTheOfferIsOneUndoStep)
{
    MarkupHistory h(withBadges(3));
    const MarkupDocument before = h.current;
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
    const auto offer = h.current.continuationOffer(now, capture::NumberTrail{7, now.addSecs(-10)});
    ASSERT_TRUE(offer);
    h.recordFirstNumber(std::nullopt, offer->number);
    // The three badges already there are renumbered from 8, since numbers follow from the first
    // one and the order of the badges.
    EXPECT_EQ(numbers(h.current), (QList<int>{8, 9, 10}));
    EXPECT_EQ(h.past.size(), 1);
    h.undo();
    EXPECT_EQ(h.current, before);
}
