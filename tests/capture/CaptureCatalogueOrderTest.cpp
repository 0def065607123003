/*
 * Checks how a fresh list of capture sources is put in order against the list already shown, so
 * that entries keep their places when the list is refreshed. Windows are grouped by application:
 * known applications come first in their earlier order, then new ones by rank, name and key. The
 * same idea repeats among the windows of one application. Displays follow the windows, and names
 * and titles are compared with `standardCompare`, which has its own test. The fresh lists are
 * deliberately out of order, so returning the input unchanged would fail.
 */
#include "EngineTestSupport.h"
#include "capture/StandardOrder.h"

#include <clocale>

using namespace capture;
using namespace enginetest;

namespace {

// Builds a window whose `detail` is the application's name and whose `applicationID` is the key it
// is grouped by. The default title is the same for all, so title can't decide the order unless a
// test sets it.
CaptureSource windowSource(const QString& id, const QString& app, const QString& name, std::int64_t rank,
                           const QString& title = QStringLiteral("Window"))
{
    CaptureSource s;
    s.id = id;
    s.title = title;
    s.detail = name;
    s.kind = CaptureSource::Kind::window;
    s.applicationID = app;
    s.stackingRank = rank;
    return s;
}

// Sets only the id and the kind; rank, title and application keep their defaults.
CaptureSource ofKind(const QString& id, CaptureSource::Kind kind)
{
    CaptureSource s;
    s.id = id;
    s.kind = kind;
    return s;
}

// Rank of a window with no place in the stacking order. The tests below expect such windows after
// all ranked ones, where name or title then decides.
constexpr std::int64_t offScreen = CaptureSource::unrankedStacking;

class Order : public EngineTest {};

TEST(StandardOrder, CaseInsensitiveWithNumbersByValue)
{
    // `sign` is the expected direction of a against b. Digits count as one number, so 2 sorts
    // before 10 and 007 equals 7; the longest digit runs exceed 64 bits, so they can't be compared
    // by converting to a built-in integer of that size.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Notes 2", "Notes 10", -1},
        {"notes 10", "Notes 9", 1},
        {"Notes", "notes", 0},
        {"Notes 007", "Notes 7", 0},
        {"Notes", "Notes 1", -1},
        {"file9b", "file10a", -1},
        {"file10a", "file10b", -1},
        {"99999999999999999999", "100000000000000000000", -1},
        {"a", "B", -1},
        {"Zed", "alpha", 1},
        {"", "a", -1},
        {"", "", 0},
    };
    // Copied into a string because the pointer `setlocale` returns may be overwritten by the next
    // call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // In the plain "C" locale the C library collates by byte value, which puts "B" before "a"; the
    // expected order must hold even so.
    std::setlocale(LC_ALL, "C");
    for (const Case& c : cases) {
        const int result = standardCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1. The swapped call
        // must give the opposite sign, as sorting needs.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = standardCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
    // The locale belongs to the whole process, so it is put back for later tests. The `EXPECT`
    // checks above don't leave the function, so this line is reached even when one fails.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(Order, KnownApplicationsKeepTheirPlaceAheadOfNewOnes)
{
    const std::vector<CaptureSource> shown = {
        windowSource(QStringLiteral("w-a"), QStringLiteral("app.a"), QStringLiteral("Alpha"), 0),
        windowSource(QStringLiteral("w-b"), QStringLiteral("app.b"), QStringLiteral("Beta"), 1),
        windowSource(QStringLiteral("w-c"), QStringLiteral("app.c"), QStringLiteral("Gamma"), 2),
        windowSource(QStringLiteral("w-a2"), QStringLiteral("app.a"), QStringLiteral("Alpha"), 3),
        ofKind(QStringLiteral("d-1-"), CaptureSource::Kind::display)};
    // The ranks here contradict the expected order: the newcomer has rank 0 yet comes last, and
    // w-a2 has rank 1 yet stays behind w-a with rank 4. Earlier places outweigh rank. The display
    // is missing from this list, so it is missing from the result.
    const std::vector<CaptureSource> fresh = {
        windowSource(QStringLiteral("w-new"), QStringLiteral("app.new"), QStringLiteral("Newcomer"), 0),
        windowSource(QStringLiteral("w-c"), QStringLiteral("app.c"), QStringLiteral("Gamma"), 5),
        windowSource(QStringLiteral("w-a2"), QStringLiteral("app.a"), QStringLiteral("Alpha"), 1),
        windowSource(QStringLiteral("w-b"), QStringLiteral("app.b"), QStringLiteral("Beta"), 3),
        windowSource(QStringLiteral("w-a"), QStringLiteral("app.a"), QStringLiteral("Alpha"), 4)};
    // An application stands where its first window stood.
    EXPECT_EQ(ids(catalogue.orderSources(fresh, shown)),
              (std::vector<QString>{QStringLiteral("w-a"), QStringLiteral("w-a2"), QStringLiteral("w-b"),
                                    QStringLiteral("w-c"), QStringLiteral("w-new")}));
}

TEST_F(Order, NewApplicationsByLowestRankThenNameThenKey)
{
    // An application takes the lowest rank among its windows: app.front has 1 and 9, so it counts
    // as 1 and beats app.late at 7, although "Aardvark" sorts before "Zebra". Without a rank,
    // "Notes 2" precedes "Notes 10". "twin" and "Twin" compare equal, so app.twin.a goes before
    // app.twin.b.
    const std::vector<CaptureSource> fresh = {
        windowSource(QStringLiteral("w-n10"), QStringLiteral("app.notes10"), QStringLiteral("Notes 10"), offScreen),
        windowSource(QStringLiteral("w-n2"), QStringLiteral("app.notes2"), QStringLiteral("Notes 2"), offScreen),
        windowSource(QStringLiteral("w-late"), QStringLiteral("app.late"), QStringLiteral("Aardvark"), 7),
        windowSource(QStringLiteral("w-front"), QStringLiteral("app.front"), QStringLiteral("Zebra"), 1),
        windowSource(QStringLiteral("w-front2"), QStringLiteral("app.front"), QStringLiteral("Zebra"), 9),
        windowSource(QStringLiteral("w-twinB"), QStringLiteral("app.twin.b"), QStringLiteral("twin"), offScreen),
        windowSource(QStringLiteral("w-twinA"), QStringLiteral("app.twin.a"), QStringLiteral("Twin"), offScreen),
    };
    EXPECT_EQ(ids(catalogue.orderSources(fresh, {})),
              (std::vector<QString>{QStringLiteral("w-front"), QStringLiteral("w-front2"), QStringLiteral("w-late"),
                                    QStringLiteral("w-n2"), QStringLiteral("w-n10"), QStringLiteral("w-twinA"),
                                    QStringLiteral("w-twinB")}));
}

TEST_F(Order, WindowsOfOneApplicationByPreviousPlaceRankTitleAndKey)
{
    const std::vector<CaptureSource> shown = {
        windowSource(QStringLiteral("w-3"), QStringLiteral("app"), QStringLiteral("App"), 0, QStringLiteral("Three")),
        windowSource(QStringLiteral("w-1"), QStringLiteral("app"), QStringLiteral("App"), 1, QStringLiteral("One"))};
    // Each pair tests one rule. w-3 stays before w-1 although their ranks are now 1 and 0. Among
    // the new windows, rank 2 goes before rank 8 although the titles "Z" and "A" say otherwise.
    // Unranked windows follow by title, with page 2 before Page 10, and equal titles fall back to
    // the id.
    const std::vector<CaptureSource> fresh = {
        windowSource(QStringLiteral("w-1"), QStringLiteral("app"), QStringLiteral("App"), 0, QStringLiteral("One")),
        windowSource(QStringLiteral("w-new-back"), QStringLiteral("app"), QStringLiteral("App"), 8, QStringLiteral("A")),
        windowSource(QStringLiteral("w-new-front"), QStringLiteral("app"), QStringLiteral("App"), 2,
                     QStringLiteral("Z")),
        windowSource(QStringLiteral("w-t10"), QStringLiteral("app"), QStringLiteral("App"), offScreen,
                     QStringLiteral("Page 10")),
        windowSource(QStringLiteral("w-t2"), QStringLiteral("app"), QStringLiteral("App"), offScreen,
                     QStringLiteral("page 2")),
        windowSource(QStringLiteral("w-3"), QStringLiteral("app"), QStringLiteral("App"), 1, QStringLiteral("Three")),
        windowSource(QStringLiteral("w-same-b"), QStringLiteral("app"), QStringLiteral("App"), offScreen,
                     QStringLiteral("Same")),
        windowSource(QStringLiteral("w-same-a"), QStringLiteral("app"), QStringLiteral("App"), offScreen,
                     QStringLiteral("same")),
    };
    EXPECT_EQ(ids(catalogue.orderSources(fresh, shown)),
              (std::vector<QString>{QStringLiteral("w-3"), QStringLiteral("w-1"), QStringLiteral("w-new-front"),
                                    QStringLiteral("w-new-back"), QStringLiteral("w-t2"), QStringLiteral("w-t10"),
                                    QStringLiteral("w-same-a"), QStringLiteral("w-same-b")}));
}

TEST_F(Order, DisplaysFollowInTheirFreshOrderAndOtherKindsAreDropped)
{
    const std::vector<CaptureSource> fresh = {
        ofKind(QStringLiteral("d-2-"), CaptureSource::Kind::display),
        ofKind(QStringLiteral("area-1-0.0-0.0-1.0-1.0"), CaptureSource::Kind::area),
        windowSource(QStringLiteral("w-a"), QStringLiteral("app.a"), QStringLiteral("Alpha"), 0),
        ofKind(QStringLiteral("d-1-"), CaptureSource::Kind::display),
        ofKind(QStringLiteral("file-X"), CaptureSource::Kind::file)};
    // The displays were shown in the opposite order, yet the result has d-2- first as in the fresh
    // list: unlike windows, displays don't keep their earlier places.
    const std::vector<CaptureSource> shown = {ofKind(QStringLiteral("d-1-"), CaptureSource::Kind::display),
                                              ofKind(QStringLiteral("d-2-"), CaptureSource::Kind::display)};
    // The window comes first although a display precedes it in the input, and the area and file
    // entries are gone.
    EXPECT_EQ(ids(catalogue.orderSources(fresh, shown)),
              (std::vector<QString>{QStringLiteral("w-a"), QStringLiteral("d-2-"), QStringLiteral("d-1-")}));
}

} // namespace
