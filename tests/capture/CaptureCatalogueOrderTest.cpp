#include "EngineTestSupport.h"
#include "capture/StandardOrder.h"

#include <clocale>

using namespace capture;
using namespace enginetest;

namespace {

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

CaptureSource ofKind(const QString& id, CaptureSource::Kind kind)
{
    CaptureSource s;
    s.id = id;
    s.kind = kind;
    return s;
}

constexpr std::int64_t offScreen = CaptureSource::unrankedStacking;

class Order : public EngineTest {};

TEST(StandardOrder, CaseInsensitiveWithNumbersByValue)
{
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
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    for (const Case& c : cases) {
        const int result = standardCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = standardCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(Order, KnownApplicationsKeepTheirPlaceAheadOfNewOnes)
{
    const std::vector<CaptureSource> shown = {
        windowSource("w-a", "app.a", "Alpha", 0), windowSource("w-b", "app.b", "Beta", 1),
        windowSource("w-c", "app.c", "Gamma", 2), windowSource("w-a2", "app.a", "Alpha", 3),
        ofKind("d-1-", CaptureSource::Kind::display)};
    const std::vector<CaptureSource> fresh = {
        windowSource("w-new", "app.new", "Newcomer", 0), windowSource("w-c", "app.c", "Gamma", 5),
        windowSource("w-a2", "app.a", "Alpha", 1), windowSource("w-b", "app.b", "Beta", 3),
        windowSource("w-a", "app.a", "Alpha", 4)};
    // An application stands where its first window stood.
    EXPECT_EQ(ids(catalogue.orderSources(fresh, shown)), (std::vector<QString>{"w-a", "w-a2", "w-b", "w-c", "w-new"}));
}

TEST_F(Order, NewApplicationsByLowestRankThenNameThenKey)
{
    const std::vector<CaptureSource> fresh = {
        windowSource("w-n10", "app.notes10", "Notes 10", offScreen),
        windowSource("w-n2", "app.notes2", "Notes 2", offScreen),
        windowSource("w-late", "app.late", "Aardvark", 7),
        windowSource("w-front", "app.front", "Zebra", 1),
        windowSource("w-front2", "app.front", "Zebra", 9),
        windowSource("w-twinB", "app.twin.b", "twin", offScreen),
        windowSource("w-twinA", "app.twin.a", "Twin", offScreen),
    };
    EXPECT_EQ(ids(catalogue.orderSources(fresh, {})),
              (std::vector<QString>{"w-front", "w-front2", "w-late", "w-n2", "w-n10", "w-twinA", "w-twinB"}));
}

TEST_F(Order, WindowsOfOneApplicationByPreviousPlaceRankTitleAndKey)
{
    const std::vector<CaptureSource> shown = {windowSource("w-3", "app", "App", 0, "Three"),
                                              windowSource("w-1", "app", "App", 1, "One")};
    const std::vector<CaptureSource> fresh = {
        windowSource("w-1", "app", "App", 0, "One"),
        windowSource("w-new-back", "app", "App", 8, "A"),
        windowSource("w-new-front", "app", "App", 2, "Z"),
        windowSource("w-t10", "app", "App", offScreen, "Page 10"),
        windowSource("w-t2", "app", "App", offScreen, "page 2"),
        windowSource("w-3", "app", "App", 1, "Three"),
        windowSource("w-same-b", "app", "App", offScreen, "Same"),
        windowSource("w-same-a", "app", "App", offScreen, "same"),
    };
    EXPECT_EQ(
        ids(catalogue.orderSources(fresh, shown)),
        (std::vector<QString>{"w-3", "w-1", "w-new-front", "w-new-back", "w-t2", "w-t10", "w-same-a", "w-same-b"}));
}

TEST_F(Order, DisplaysFollowInTheirFreshOrderAndOtherKindsAreDropped)
{
    const std::vector<CaptureSource> fresh = {
        ofKind("d-2-", CaptureSource::Kind::display), ofKind("area-1-0.0-0.0-1.0-1.0", CaptureSource::Kind::area),
        windowSource("w-a", "app.a", "Alpha", 0), ofKind("d-1-", CaptureSource::Kind::display),
        ofKind("file-X", CaptureSource::Kind::file)};
    const std::vector<CaptureSource> shown = {ofKind("d-1-", CaptureSource::Kind::display),
                                              ofKind("d-2-", CaptureSource::Kind::display)};
    EXPECT_EQ(ids(catalogue.orderSources(fresh, shown)), (std::vector<QString>{"w-a", "d-2-", "d-1-"}));
}

} // namespace
