/*
 * Checks the functions that turn sources and session state into what the picker displays: the
 * panel's size, its rows and the texts around them. The layout, row, folder and caption tests pass
 * in plain values and need no session. The count and footer tests drive a session through loading,
 * searching, failing and capturing, and read the texts again after each change. Expected strings
 * are written out in full, so a change of wording has to be made here too.
 */
#include "PickerFixture.h"

namespace {

using namespace pickertest;
using picker::FooterHint;
using picker::PickerFooter;

// Lists the windows first and then the displays, with ids counted from zero: two windows and one
// display give w-0, w-1 and d-0. The ids differ from one another, so a test can tell rows apart.
std::vector<CaptureSource> sourcesOf(int windows, int displays)
{
    std::vector<CaptureSource> all;
    for (int i = 0; i < windows; ++i)
        all.push_back(fakes::windowSource(QStringLiteral("w-%1").arg(i), QStringLiteral("Window %1").arg(i),
                                          QStringLiteral("App")));
    for (int i = 0; i < displays; ++i)
        all.push_back(fakes::displaySource(QStringLiteral("d-%1").arg(i), QStringLiteral("Display %1").arg(i)));
    return all;
}

// One layout case: the screen area the panel may use, the number of sources of each kind, and the
// frame and row height expected for them.
struct RowsFit {
    const char* what;
    QRectF visible;
    int windows;
    int displays;
    QRectF frame;
    qreal rowHeight;
};

class FitPanelTest : public testing::TestWithParam<RowsFit> {};

TEST_P(FitPanelTest, HangsBelowTheTopAndGrowsWithItsRows)
{
    const RowsFit& c = GetParam();
    // Only the number of sources of each kind varies between the cases; titles and ids follow a
    // fixed pattern.
    const picker::PanelFit fit = picker::fitPanel(c.visible, sourcesOf(c.windows, c.displays));
    EXPECT_EQ(fit.frame, c.frame) << c.what;
    EXPECT_EQ(fit.rowHeight, c.rowHeight) << c.what;
}

// The heights add up as 102 fixed, 24 for a heading and the row height for a source. 12 windows
// and 3 displays give 102 + 2 * 24 + 15 * 32 = 630. Three windows would need 222 and get the least
// height, 235. The most that fits is 875 - 70 - 24 = 781: 24 windows and a display need 950 at 32
// and still 800 at 26, so the rows stay at 26 and the list scrolls. The panel is centred: (1440 -
// 640) / 2 = 400, and 1440 + (1920 - 640) / 2 = 2080 on the second screen.
INSTANTIATE_TEST_SUITE_P(Sizes, FitPanelTest,
                         testing::Values(RowsFit{"12 windows and 3 displays", QRectF(0, 0, 1440, 875), 12, 3,
                                                 QRectF(400, 70, 640, 630), 32},
                                         RowsFit{"60 windows scroll in the available height", QRectF(0, 0, 1440, 875),
                                                 60, 0, QRectF(400, 70, 640, 781), 26},
                                         RowsFit{"an empty list keeps the least height", QRectF(0, 0, 1440, 875), 0, 0,
                                                 QRectF(400, 70, 640, 235), 32},
                                         RowsFit{"a tall screen below a panel hangs 72 points down",
                                                 QRectF(1440, 30, 1920, 1050), 3, 0, QRectF(2080, 102, 640, 235), 32},
                                         RowsFit{"a narrow screen gives the width less 24", QRectF(0, 0, 500, 875), 1,
                                                 0, QRectF(12, 70, 476, 235), 32},
                                         RowsFit{"rows shrink before the list scrolls", QRectF(0, 0, 1440, 875), 20, 0,
                                                 QRectF(400, 70, 640, 102 + 24 + 20 * 32), 32},
                                         RowsFit{"24 windows and a display at the least row height",
                                                 QRectF(0, 0, 1440, 875), 24, 1, QRectF(400, 70, 640, 781), 26}));

TEST(PickerRows, GroupWindowsThenDisplaysUnderTheirHeadings)
{
    auto sources = sourcesOf(2, 1);
    // Put in front of the windows on purpose: the result must still group windows first, while d-x
    // stays ahead of d-0 as in the input.
    sources.insert(sources.begin(), fakes::displaySource(QStringLiteral("d-x"), QStringLiteral("Side")));
    sources.push_back(fakes::areaSource(1, QRectF(0, 0, 10, 10)));
    const auto rows = picker::buildRows(sources);
    // Flattens the rows to heading titles and source ids, so that order and grouping can be
    // compared in one step.
    QStringList shape;
    for (const auto& row : rows)
        shape << (row.isHeading() ? std::get<picker::PickerEntry::Heading>(row.value).title : row.source()->id);
    EXPECT_EQ(shape, (QStringList{QStringLiteral("Windows"), QStringLiteral("w-0"), QStringLiteral("w-1"),
                                  QStringLiteral("Displays"), QStringLiteral("d-x"), QStringLiteral("d-0")}))
        << "areas are not listed";
    // No sources means no headings either, not two empty groups.
    EXPECT_TRUE(picker::buildRows({}).empty());
}

TEST(PickerRows, IdentityChangesWithWhatTheRowShows)
{
    CaptureSource s = fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("notes"), QStringLiteral("Editor"));
    const QString plain = picker::rowIdentity({s});
    // The literal is split because a hex escape takes in as many hex digits as follow it: written
    // together, the E of Editor and the f of false would become part of the separator character.
    EXPECT_EQ(plain, QStringLiteral("w-1\x1Fnotes\x1F"
                                    "Editor\x1F\x1F"
                                    "false"));
    // Headings have no source id, so their identity is built from the title behind a prefix.
    EXPECT_EQ(picker::rowIdentity({picker::PickerEntry::Heading{QStringLiteral("Windows")}}),
              QStringLiteral("header/Windows"));
    s.hint = capture::sources::appHiddenHint;
    EXPECT_NE(picker::rowIdentity({s}), plain) << "a window that became hidden";
    // The source is put back to its first state before the next change, so each comparison tests
    // one difference alone.
    s.hint.reset();
    s.isCurrent = true;
    EXPECT_NE(picker::rowIdentity({s}), plain);
    s.isCurrent = false;
    // A window moving in the stacking order must not change the identity, or its row would count
    // as a different one although it looks the same.
    s.stackingRank = 3;
    s.appIcon = QIcon();
    EXPECT_EQ(picker::rowIdentity({s}), plain) << "the stacking order is not shown";
}

TEST_F(PickerModelTest, CountsWindowsOrMatchesAndSaysWhyTheListIsEmpty)
{
    // The listing is held before the session opens, which keeps it loading long enough to read the
    // texts.
    engine.holdListings = true;
    session->open([] {});
    settle();
    ASSERT_TRUE(session->loading());
    // Nothing is counted yet, so the text is empty and does not claim zero windows.
    EXPECT_EQ(picker::countText(*session, session->filteredSources()), QString());
    EXPECT_EQ(picker::emptyMessage(*session, session->filteredSources()), QStringLiteral("Finding windows…"));
    // Holding is switched off before the waiting answer is released, so the refreshes below are
    // answered without another release.
    engine.holdListings = false;
    engine.release(Call::list);
    settle();

    // Filters anew on each call; a list kept from before would miss the queries and refreshes that
    // follow.
    auto texts = [this] {
        const auto filtered = session->filteredSources();
        return std::pair{picker::countText(*session, filtered), picker::emptyMessage(*session, filtered)};
    };
    EXPECT_EQ(texts(), std::pair(QStringLiteral("3 windows"), QString())) << "displays are not counted";
    session->setQuery(QStringLiteral("notes"));
    EXPECT_EQ(texts().first, QStringLiteral("2 matches"));
    // One hit takes the singular, and the wording is matches instead of windows as long as there
    // is a query.
    session->setQuery(QStringLiteral("Term"));
    EXPECT_EQ(texts().first, QStringLiteral("1 match"));
    session->setQuery(QStringLiteral("zebra"));
    EXPECT_EQ(texts(), std::pair(QStringLiteral("0 matches"), QStringLiteral("No windows match this search.")));
    session->setQuery(QString());
    EXPECT_EQ(texts().first, QStringLiteral("3 windows"));

    // The engine's new sources only reach the session through a refresh, and settle has to run
    // before the texts are read.
    engine.sources = {terminal, display};
    session->refreshCatalogue(capture::CatalogueReason::retry);
    settle();
    EXPECT_EQ(texts().first, QStringLiteral("1 window"));

    engine.listError = capture::CaptureError(capture::CaptureFailure::missingSource);
    session->refreshCatalogue(capture::CatalogueReason::retry);
    settle();
    ASSERT_TRUE(session->catalogueError());
    // Both texts are empty on a failure, so the list cannot seem to say that there are no windows.
    EXPECT_EQ(texts(), std::pair(QString(), QString())) << "the recovery view speaks instead";
}

TEST_F(PickerModelTest, TheFooterFollowsTheSession)
{
    // A hint is a list of keys and a label. These two appear in both the list footer and the
    // failed one, in different places.
    const FooterHint close{{QStringLiteral("esc")}, QStringLiteral("Close")};
    const FooterHint select{{QStringLiteral("↑"), QStringLiteral("↓")}, QStringLiteral("Select")};
    openWithPreview();
    EXPECT_EQ(picker::footerState(*session), (PickerFooter{PickerFooter::Kind::list, {}}));
    EXPECT_EQ(picker::footerHints(picker::footerState(*session)),
              (std::vector<FooterHint>{select,
                                       {{QStringLiteral("↩")}, QStringLiteral("Capture")},
                                       {{QStringLiteral("Ctrl"), QStringLiteral("↩")}, QStringLiteral("Mark up")},
                                       {{QStringLiteral("space")}, QStringLiteral("Preview")},
                                       close}));

    engine.captureErrors.emplace(editor.id, capture::CaptureFailure::emptyFrame);
    selectAndPreview(editor);
    const PickerFooter failed = picker::footerState(*session);
    ASSERT_EQ(failed.kind, PickerFooter::Kind::failed);
    // The first hint has no keys: it carries the failure's description as plain text, and the
    // hints for capturing, marking up and previewing are gone.
    EXPECT_EQ(picker::footerHints(failed),
              (std::vector<FooterHint>{{{}, capture::description(capture::CaptureFailure::emptyFrame)}, select, close}));

    // Keeps the accepted capture unanswered, so the footer can be read while it is being prepared;
    // Escape is then labelled Cancel instead of Close.
    engine.holdCaptures = true;
    selectAndPreview(terminal);
    session->accept(false);
    EXPECT_EQ(picker::footerHints(picker::footerState(*session)),
              (std::vector<FooterHint>{{{}, QStringLiteral("Preparing your capture…")},
                                       {{QStringLiteral("esc")}, QStringLiteral("Cancel")}}));
}

TEST(PickerRows, DestinationNamesTheFolder)
{
    // With no folder set, the text names the default one.
    EXPECT_EQ(picker::destinationText({}), QStringLiteral("Clipboard + Pictures/Quillbox"));
    // The closing slash is ignored and only the last part of the path is shown.
    EXPECT_EQ(picker::destinationText({QStringLiteral("/home/ada/Shots/")}), QStringLiteral("Clipboard + Shots"));
    // A relative path is not named, and neither is the root below, which has no last part; both
    // get the general wording.
    EXPECT_EQ(picker::destinationText({QStringLiteral("Shots")}), QStringLiteral("Clipboard + your folder"));
    EXPECT_EQ(picker::destinationText({QStringLiteral("/")}), QStringLiteral("Clipboard + your folder"));
}

TEST(PickerRows, CaptionNamesTheApplicationTitleSizeAndFormat)
{
    capture::CapturedFrame frame;
    // The caption's size is taken from the image in pixels.
    frame.image = QImage(2880, 1800, QImage::Format_RGB32);
    frame.source = fakes::windowSource(QStringLiteral("w"), QStringLiteral("Report"), QStringLiteral("Editor"));
    EXPECT_EQ(picker::peekCaption(frame, capture::CaptureFormat::png),
              QStringLiteral("Editor · Report   2880 × 1800 PNG"));
    // When the title equals the application's name it is shown once, not as a repeated pair.
    frame.source.title = QStringLiteral("Editor");
    EXPECT_EQ(picker::peekCaption(frame, capture::CaptureFormat::jpeg), QStringLiteral("Editor   2880 × 1800 JPEG"));
    // A display has no application in front of it, so the caption starts with its title.
    frame.source = fakes::displaySource(QStringLiteral("d"), QStringLiteral("Built-in Display"));
    EXPECT_EQ(picker::peekCaption(frame, capture::CaptureFormat::png),
              QStringLiteral("Built-in Display   2880 × 1800 PNG"));
}

} // namespace
