/*
 * Checks how CaptureCatalogue turns the displays, applications and windows of a scripted
 * FakeScreen into CaptureSource values, and how it makes single sources or finds them again later.
 * The fixture gives the shared screen one display and four applications; a test puts its windows,
 * stacking and hooks in place before the listing it checks. Answers arrive through completions,
 * which list() and await wait for. Window sources are mostly looked up by key, and the expected
 * keys are built with the functions in sources, so what is checked is the values fed into a key
 * rather than its spelling.
 */
#include "EngineTestSupport.h"

#include <QPixmap>
#include <QThread>

#include <atomic>

using namespace capture;
using namespace enginetest;

namespace {

// The digits appear again in the literal key "pid-300" that a test below expects, so the two must
// change together.
constexpr qint64 terminalPID = 300;
constexpr qint64 agentPID = 500;

// The 500 ms give the editor's window keys a launch time with a fraction, so a catalogue that cut
// it to whole seconds would miss them.
const QDateTime editorLaunch(QDate(2026, 12, 15), QTime(9, 0, 0, 500), Qt::UTC);

// One flat colour lets a test recognise the icon from a single pixel in its middle. QPixmap needs
// a running QGuiApplication, so call this from a test body or SetUp, not from a static
// initialiser.
QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class Catalogue : public EngineTest {
protected:
    void SetUp() override
    {
        // The frame is 1440 × 900 points and the mode 2880 × 1800 pixels. The two differ so that a
        // detail text with 2880 × 1800 proves the mode was read and not the frame.
        screen.addDisplay({1, QRectF(0, 0, 1440, 900), 2.0, Qt::black, QSize(2880, 1800),
                           QUuid(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"))});
        // Of the applications added here, the editor is the one with a launch date and an icon.
        // The terminal has neither, nor an identifier, and so covers the fallbacks: 0.0 in the
        // key, "pid-" and the number as applicationID, and no icon.
        auto editor = application(editorPID, QStringLiteral("Editor"), QStringLiteral("org.example.editor"));
        editor.running.launchDate = editorLaunch;
        editor.icon = solidIcon(Qt::red);
        screen.addApplication(editor);
        screen.addApplication(application(terminalPID, QStringLiteral("Terminal")));
        screen.addApplication(application(agentPID, QStringLiteral("Agent"), {}, Policy::accessory));
        screen.addApplication(application(ownPID, QStringLiteral("Quillbox"), QStringLiteral("com.quillbox.mac")));
    }

    // A window key is made of the process, its launch time and the window number, so a process
    // number used again by a later program does not match an old key.
    QString editorWindowID(quint32 window) const
    {
        return sources::windowID(editorPID, sources::secondsSinceReferenceDate(editorLaunch), window);
    }

    // The fixture's display is part of a normal listing, so a test that counts windows has to
    // filter it out first. The order of the listing is kept.
    std::vector<CaptureSource> windowsOf(const std::vector<CaptureSource>& all)
    {
        std::vector<CaptureSource> windows;
        for (const auto& s : all)
            if (s.kind == CaptureSource::Kind::window)
                windows.push_back(s);
        return windows;
    }
};

// The table varies one reason for leaving a window out at a time. A title matters only off screen:
// window 19 is on screen without one and is listed, window 16 is off screen with one and is
// listed, but window 17 is off screen with nothing but white space and is dropped.
TEST_F(Catalogue, ListsOnlyOrdinaryWindowsOfOtherRegularApplications)
{
    struct Case {
        quint32 id;
        FakeScreen::Window window;
        bool listed;
    };
    // This helper and the next take the window by value and return the changed copy, so a table
    // row can wrap window(...) in one expression.
    auto offScreen = [](FakeScreen::Window w) {
        w.onScreen = false;
        return w;
    };
    auto atLayer = [](FakeScreen::Window w, int layer) {
        w.layer = layer;
        return w;
    };
    // The helper wants a process number, so 0 is passed and then taken away again. The case is a
    // window that reports no owner, which is different from one owned by an unknown process, such
    // as window 15.
    FakeScreen::Window ownerless = window(18, 0, QRectF(0, 0, 100, 100), QStringLiteral("Orphan"));
    ownerless.owner.reset();
    const Case cases[] = {
        {10, window(10, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Doc")), true},
        {11, window(11, ownPID, QRectF(0, 0, 400, 300), QStringLiteral("Quillbox Settings")), false},
        {12, window(12, agentPID, QRectF(0, 0, 400, 300), QStringLiteral("Agent panel")), false},
        {13, atLayer(window(13, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Palette")), 3), false},
        {14, window(14, editorPID, QRectF(50, 50, 0, 300), QStringLiteral("Collapsed")), false},
        {15, window(15, 999, QRectF(0, 0, 400, 300), QStringLiteral("Not running")), false},
        {16, offScreen(window(16, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Minimised"))), true},
        {17, offScreen(window(17, editorPID, QRectF(0, 0, 400, 300), QStringLiteral(" \n "))), false},
        {18, ownerless, false},
        {19, window(19, terminalPID, QRectF(0, 0, 400, 300)), true},
    };
    // All windows are on the screen for one listing, so a case is judged among its neighbours and
    // not alone.
    for (const Case& c : cases)
        screen.addWindow(c.window);

    const auto listed = list();
    ASSERT_TRUE(listed);
    for (const Case& c : cases) {
        // The search goes by the window number in the target, because windows such as 18, without
        // an owner, have no application to build a key from. Displays are in the same list with
        // another kind of target, so the alternative is tested before std::get, which would throw
        // on them.
        const bool found = std::any_of(listed->begin(), listed->end(), [&](const CaptureSource& s) {
            return s.target && std::holds_alternative<WindowTarget>(*s.target)
                   && std::get<WindowTarget>(*s.target).window.windowID == c.id;
        });
        EXPECT_EQ(found, c.listed) << "window " << c.id;
    }
}

// Two windows cover the full and the bare case: the editor's has a title, identifier and icon,
// while the terminal's has a blank title and none of the rest.
TEST_F(Catalogue, WindowSourceCarriesKeysTextsRankAndTarget)
{
    screen.addWindow(window(20, editorPID, QRectF(10, 20, 400, 300), QStringLiteral("  Report.odt \n")));
    screen.addWindow(window(21, terminalPID, QRectF(0, 0, 400, 300), QStringLiteral("\t")));
    // Window 99 stands in the stacking but is never added to the screen. It still takes a place:
    // 21 gets rank 0, 99 uses up 1, and 20 gets rank 2. Counting only the listed windows would
    // give 20 rank 1.
    screen.setStacking({21, 99, 20});

    const auto listed = list();
    ASSERT_TRUE(listed);
    const CaptureSource* editor = findSource(*listed, editorWindowID(20));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title, QStringLiteral("Report.odt"));
    EXPECT_EQ(editor->detail, QStringLiteral("Editor"));
    EXPECT_EQ(editor->kind, CaptureSource::Kind::window);
    EXPECT_EQ(editor->applicationID, QStringLiteral("org.example.editor"));
    EXPECT_EQ(editor->stackingRank, 2); // every entry of the window list counts
    EXPECT_FALSE(editor->hint);
    EXPECT_FALSE(editor->systemSelected);
    ASSERT_TRUE(editor->appIcon);
    // QIcon has no equality operator, so the colour of a pixel shows whose icon it is.
    EXPECT_EQ(editor->appIcon->pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    ASSERT_TRUE(editor->target);
    // The frame reaches the target as it was given, in points, although the display has a scale of
    // 2.0.
    EXPECT_EQ(std::get<WindowTarget>(*editor->target).window.frame, QRectF(10, 20, 400, 300));

    const CaptureSource* terminal = findSource(*listed, sources::windowID(terminalPID, 0.0, 21));
    ASSERT_TRUE(terminal) << "no launch date gives 0.0 in the key";
    // The title "\t" is empty once trimmed, so the application's name takes its place.
    EXPECT_EQ(terminal->title, QStringLiteral("Terminal"));
    EXPECT_EQ(terminal->applicationID, QStringLiteral("pid-300"));
    EXPECT_EQ(terminal->stackingRank, 0);
    EXPECT_FALSE(terminal->appIcon);
}

TEST_F(Catalogue, ApplicationWithoutLocalizedNameIsNamedAsTheWindowListNamesIt)
{
    auto app = application(600, QString());
    // The name is removed, not just empty, which leaves listedName as the name to use. The window
    // has no title either, so both the detail and the title come from it.
    app.running.localizedName.reset();
    app.listedName = QStringLiteral("gedit");
    screen.addApplication(app);
    screen.addWindow(window(30, 600, QRectF(0, 0, 300, 200)));

    const auto listed = list();
    ASSERT_TRUE(listed);
    const CaptureSource* source = findSource(*listed, sources::windowID(600, 0.0, 30));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->detail, QStringLiteral("gedit"));
    EXPECT_EQ(source->title, QStringLiteral("gedit"));
}

// The hint follows the application first and the window second, while the rank follows the window
// alone. Window 41 is off screen and belongs to a hidden application, and the hidden application
// wins; window 42 is on screen and ranked, yet carries the same hint.
TEST_F(Catalogue, HintsForHiddenApplicationsAndWindowsOffScreen)
{
    auto hidden = application(700, QStringLiteral("Mail"));
    hidden.running.isHidden = true;
    screen.addApplication(hidden);
    auto minimised = window(40, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Minimised"));
    minimised.onScreen = false;
    auto hiddenOff = window(41, 700, QRectF(0, 0, 400, 300), QStringLiteral("Inbox"));
    hiddenOff.onScreen = false;
    screen.addWindow(minimised);
    screen.addWindow(hiddenOff);
    screen.addWindow(window(42, 700, QRectF(0, 0, 400, 300), QStringLiteral("Draft")));
    screen.addWindow(window(43, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Visible")));

    const auto listed = list();
    ASSERT_TRUE(listed);
    const struct {
        QString id;
        std::optional<QString> hint;
        bool ranked;
    } expected[] = {
        {editorWindowID(40), sources::offScreenHint, false},
        {sources::windowID(700, 0.0, 41), sources::appHiddenHint, false},
        {sources::windowID(700, 0.0, 42), sources::appHiddenHint, true},
        {editorWindowID(43), std::nullopt, true},
    };
    for (const auto& e : expected) {
        const CaptureSource* source = findSource(*listed, e.id);
        ASSERT_TRUE(source) << e.id.toStdString();
        EXPECT_EQ(source->hint, e.hint) << e.id.toStdString();
        // No stacking is set in this test, so the check is whether a window has a rank at all and
        // not which one it is.
        EXPECT_EQ(source->stackingRank != CaptureSource::unrankedStacking, e.ranked) << e.id.toStdString();
    }
}

TEST_F(Catalogue, CurrentWindowIsTheFrontMostOfTheApplicationTheUserCameFrom)
{
    auto minimised = window(52, terminalPID, QRectF(0, 0, 300, 200), QStringLiteral("Old shell"));
    minimised.onScreen = false;
    screen.addWindow(window(50, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Back")));
    screen.addWindow(window(51, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Front")));
    screen.addWindow(minimised);
    // Window 51 is put in front although it was added after 50, so choosing the first window added
    // would give the wrong answer.
    screen.setStacking({51, 50});

    struct Case {
        const char* name;
        std::optional<qint64> invoking;
        std::optional<qint64> frontmost;
        std::optional<QString> current;
    };
    // The invoking application goes before the frontmost one: with the editor invoking and the
    // terminal in front, the editor's window is current. There is no falling back either: the
    // terminal has only a minimised window, so nothing is current even though the editor, in
    // front, has two on screen.
    const Case cases[] = {
        {"invoking application", editorPID, terminalPID, editorWindowID(51)},
        {"frontmost when nothing invoked", std::nullopt, editorPID, editorWindowID(51)},
        {"application with no window on screen", terminalPID, editorPID, std::nullopt},
        {"no application at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both values are set in every round, empty ones included, because the catalogue and the
        // screen are the same objects for all cases.
        catalogue.setInvokingPID(c.invoking);
        screen.setFrontmost(c.frontmost);
        const auto listed = list();
        ASSERT_TRUE(listed) << c.name;
        std::optional<QString> current;
        // The variable current holds just the last marked source, so a second one could hide
        // behind it. The count catches that.
        int currentCount = 0;
        for (const auto& s : *listed) {
            if (s.isCurrent) {
                current = s.id;
                ++currentCount;
            }
        }
        EXPECT_EQ(current, c.current) << c.name;
        EXPECT_LE(currentCount, 1) << c.name;
    }
}

TEST_F(Catalogue, IconsComeWithTheListingOncePerApplication)
{
    screen.addWindow(window(60, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("One")));
    screen.addWindow(window(61, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Two")));
    screen.addWindow(window(62, terminalPID, QRectF(0, 0, 400, 300), QStringLiteral("a")));
    screen.addWindow(window(63, terminalPID, QRectF(0, 0, 400, 300), QStringLiteral("b")));

    const auto first = list();
    ASSERT_TRUE(first);
    const CaptureSource* one = findSource(*first, editorWindowID(60));
    const CaptureSource* two = findSource(*first, editorWindowID(61));
    ASSERT_TRUE(one && two && one->appIcon && two->appIcon);
    // Copies of one QIcon share their cacheKey, while icons built separately get different ones.
    // Equal keys therefore mean that both windows received the same icon object.
    EXPECT_EQ(one->appIcon->cacheKey(), two->appIcon->cacheKey()) << "one icon for the application's windows";
    EXPECT_FALSE(findSource(*first, sources::windowID(terminalPID, 0.0, 62))->appIcon);
    EXPECT_FALSE(findSource(*first, sources::windowID(terminalPID, 0.0, 63))->appIcon);
    EXPECT_EQ(screen.iconReads(editorPID) + screen.iconReads(terminalPID), 0)
        << "no icon is asked for on the main thread";

    // Nothing survives a listing: the next one shows the icons the applications have then.
    screen.setIcon(terminalPID, solidIcon(Qt::blue));
    // The change goes both ways: the terminal gains an icon and the editor loses its own. A
    // catalogue that remembered icons, or remembered that there was none, would fail one of the
    // two checks below.
    screen.setIcon(editorPID, std::nullopt);
    const auto later = list();
    ASSERT_TRUE(later);
    const CaptureSource* shell = findSource(*later, sources::windowID(terminalPID, 0.0, 62));
    ASSERT_TRUE(shell && shell->appIcon);
    EXPECT_EQ(shell->appIcon->pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_FALSE(findSource(*later, editorWindowID(60))->appIcon);
}

// The first entry of a process number is chosen before its policy is looked at. For 801 that is
// the accessory "Helper", so window 71 is dropped; sorting out accessories first would leave
// "Late" and list the window under that name.
TEST_F(Catalogue, FirstRunningApplicationOfARepeatedProcessIdWins)
{
    screen.addApplication(application(800, QStringLiteral("First")));
    screen.addApplication(application(800, QStringLiteral("Second"), {}, Policy::accessory));
    screen.addApplication(application(801, QStringLiteral("Helper"), {}, Policy::accessory));
    screen.addApplication(application(801, QStringLiteral("Late"), {}));
    screen.addWindow(window(70, 800, QRectF(0, 0, 300, 200), QStringLiteral("Kept")));
    screen.addWindow(window(71, 801, QRectF(0, 0, 300, 200), QStringLiteral("Dropped")));

    const auto listed = list();
    ASSERT_TRUE(listed);
    const auto windows = windowsOf(*listed);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].detail, QStringLiteral("First"));
}

TEST_F(Catalogue, DisplaysFollowTheScreensWithNumbersSizesAndUUIDs)
{
    // This display has neither a mode nor a UUID. Its size then comes from the frame, 1920 × 1080,
    // and its key ends right after the hyphen that would precede the UUID.
    screen.addDisplay({3, QRectF(1440, 0, 1920, 1080), 1.0, Qt::black, std::nullopt, std::nullopt});
    screen.addDisplay({2, QRectF(-1280, 0, 1280, 1024), 1.0, Qt::black, QSize(1280, 1024), std::nullopt});
    // The order of the screens decides the order of the displays, so 3 comes before 1. The screen
    // in the middle names no display and is passed over without using up a number: display 1 is
    // still "Display 2". Display 2 has no screen, so it goes last under the plain title "Display".
    screen.setScreens({{3, QStringLiteral("DELL U2720Q")},
                       {std::nullopt, QStringLiteral("Unmatched")},
                       {1, QStringLiteral("Built-in Display")}});

    const auto listed = list();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    const auto& outer = (*listed)[0];
    const auto& builtIn = (*listed)[1];
    const auto& unlisted = (*listed)[2];

    EXPECT_EQ(outer.id, QStringLiteral("d-3-"));
    EXPECT_EQ(outer.title, QStringLiteral("DELL U2720Q"));
    EXPECT_EQ(outer.detail, QStringLiteral("Display 1 \u00B7 1920 \u00D7 1080")) << "points without a mode";
    EXPECT_EQ(builtIn.id, QStringLiteral("d-1-6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(builtIn.title, QStringLiteral("Built-in Display"));
    EXPECT_EQ(builtIn.detail, QStringLiteral("Display 2 \u00B7 2880 \u00D7 1800"));
    EXPECT_EQ(unlisted.id, QStringLiteral("d-2-"));
    EXPECT_EQ(unlisted.title, QStringLiteral("Display"));
    EXPECT_EQ(unlisted.detail, QStringLiteral("Display 3 \u00B7 1280 \u00D7 1024"));
    for (const auto& d : *listed) {
        EXPECT_EQ(d.kind, CaptureSource::Kind::display);
        // A display belongs to no application, so its detail text fills applicationID.
        EXPECT_EQ(d.applicationID, d.detail);
        EXPECT_EQ(d.stackingRank, CaptureSource::unrankedStacking);
        EXPECT_FALSE(d.hint);
        EXPECT_FALSE(d.appIcon);
        EXPECT_FALSE(d.isCurrent);
    }
}

// Display 9 comes first because it has a screen, despite having the highest number. Display 1,
// from the fixture, and display 5 have none and follow in the order of their numbers.
TEST_F(Catalogue, DisplaysWithoutScreenSortByIdentifierAfterTheOthers)
{
    screen.addDisplay({9, QRectF(1440, 0, 800, 600), 1.0});
    screen.addDisplay({5, QRectF(2240, 0, 800, 600), 1.0});
    screen.setScreens({{9, QStringLiteral("Projector")}});

    const auto listed = list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(ids(*listed),
              (std::vector<QString>{QStringLiteral("d-9-"), QStringLiteral("d-1-6BA7B810-9DAD-11D1-80B4-00C04FD430C8"),
                                    QStringLiteral("d-5-")}));
}

// A display target names this program among the applications to leave out of the picture. Its full
// identity is found through the application or through one of its windows; when neither is
// reported, the entry has the process number and nothing else.
TEST_F(Catalogue, DisplayTargetsLeaveOutThisProgramAsTheWindowListSeesIt)
{
    struct Case {
        const char* name;
        bool ownInWindowList;
        bool ownWindow;
        std::vector<platform::ShareableApplication> excluding;
    };
    const platform::ShareableApplication own{ownPID, QStringLiteral("com.quillbox.mac"), QStringLiteral("Quillbox")};
    const Case cases[] = {
        {"among the applications", true, false, {own}},
        {"through its window only", false, true, {own}},
        {"not reported", false, false, {platform::ShareableApplication{ownPID, {}, {}}}},
    };
    for (const Case& c : cases) {
        // The fixture's screen already holds this program as an application, so each case builds a
        // screen of its own. The catalogue is declared after it and so is destroyed before it.
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 800, 600), 1.0});
        auto app = application(ownPID, QStringLiteral("Quillbox"), QStringLiteral("com.quillbox.mac"));
        app.inWindowList = c.ownInWindowList;
        fresh.addApplication(app);
        if (c.ownWindow)
            fresh.addWindow(window(5, ownPID, QRectF(0, 0, 100, 100), QStringLiteral("Note")));
        CaptureCatalogue ownCatalogue(fresh);
        const auto listed = await<std::vector<CaptureSource>>([&](auto done) { ownCatalogue.listSources(token, done); });
        ASSERT_TRUE(listed) << c.name;
        // One source means the display alone: in the second case this program's own window is on
        // the screen but is not offered.
        ASSERT_EQ(listed->size(), 1u) << c.name;
        ASSERT_TRUE(listed->front().target);
        EXPECT_EQ(std::get<DisplayTarget>(*listed->front().target).excluding, c.excluding) << c.name;
    }
}

TEST_F(Catalogue, ListingErrorsAndEmptyContent)
{
    screen.declineListings();
    const auto declined = list();
    ASSERT_FALSE(declined);
    EXPECT_TRUE(declined.error().isUserDeclined());
    EXPECT_EQ(declined.error(), CaptureError(FakeScreen::declinedError()));

    // A screen with no displays and no windows is an error and not an empty list, so a caller that
    // gets a list can count on at least one source. The same catalogue is then used again with a
    // window added, which shows that a failed listing does not spoil the next.
    FakeScreen empty;
    CaptureCatalogue emptyCatalogue(empty);
    const auto nothing = await<std::vector<CaptureSource>>([&](auto done) { emptyCatalogue.listSources(token, done); });
    ASSERT_FALSE(nothing);
    EXPECT_TRUE(nothing.error().is(CaptureFailure::missingSource));

    empty.addApplication(application(editorPID, QStringLiteral("Editor")));
    empty.addWindow(window(1, editorPID, QRectF(0, 0, 100, 100), QStringLiteral("Headless")));
    const auto windowsOnly = await<std::vector<CaptureSource>>(
        [&](auto done) { emptyCatalogue.listSources(token, done); });
    ASSERT_TRUE(windowsOnly) << "windows without a display still list";
    EXPECT_EQ(windowsOnly->size(), 1u);
}

TEST_F(Catalogue, CancelledWhileListingOrWhileReadingTheStackingGivesNoList)
{
    screen.addWindow(window(80, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Doc")));

    // The hold has to be in place before the listing starts, so that the cancellation arrives
    // while the answer is still outstanding.
    screen.holdNextListing();
    const auto first = cancelInFlight<std::vector<CaptureSource>>(
        screen, token, [&](auto done) { catalogue.listSources(token, done); });
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().isCancelled());
    EXPECT_EQ(screen.windowListReads(), 0) << "the stacking is not read after cancellation";

    // The fixture's token was cancelled above, so the second half needs a fresh one. The hook
    // captures a copy of it, and cancelling that copy is expected to reach the token given to
    // listSources.
    platform::CancelToken second;
    screen.onWindowListRead([second] { second.cancel(); });
    const auto during = await<std::vector<CaptureSource>>([&](auto done) { catalogue.listSources(second, done); });
    ASSERT_FALSE(during);
    EXPECT_TRUE(during.error().isCancelled());
    // The single read belongs to the second listing. Here the stacking was read, and the list is
    // withheld because the token is checked again afterwards.
    EXPECT_EQ(screen.windowListReads(), 1);
}

TEST_F(Catalogue, RefreshFindsTheSourceAgainByItsKey)
{
    screen.addWindow(window(90, editorPID, QRectF(0, 0, 400, 300), QStringLiteral("Draft 1")));
    const auto listed = list();
    ASSERT_TRUE(listed);
    const CaptureSource* shown = findSource(*listed, editorWindowID(90));
    ASSERT_TRUE(shown);
    // Every window refresh below starts from this copy, which still has the title "Draft 1". The
    // new title can therefore come only from a new listing, and the match only from the key.
    const CaptureSource before = *shown;

    screen.window(90).title = QStringLiteral("Draft 2");
    const auto renamed = await<CaptureSource>([&](auto done) { catalogue.refreshSource(before, token, done); });
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, QStringLiteral("Draft 2"));
    EXPECT_EQ(std::get<WindowTarget>(*renamed->target).window.title, QStringLiteral("Draft 2"));

    screen.removeWindow(90);
    const auto closed = await<CaptureSource>([&](auto done) { catalogue.refreshSource(before, token, done); });
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().is(CaptureFailure::missingSource));

    // A file source has no target and nothing to look up. This runs before listings are declined,
    // so that missingSource cannot be confused with an error of the listing.
    const CaptureSource file = catalogue.makeFileSource(QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")));
    const auto noTarget = await<CaptureSource>([&](auto done) { catalogue.refreshSource(file, token, done); });
    ASSERT_FALSE(noTarget);
    EXPECT_TRUE(noTarget.error().is(CaptureFailure::missingSource));

    screen.declineListings();
    const auto declined = await<CaptureSource>([&](auto done) { catalogue.refreshSource(before, token, done); });
    // Window 90 is already gone at this point, but the refused listing is what gets reported, not
    // a missing source: without a list nothing can be said about the window.
    ASSERT_FALSE(declined);
    EXPECT_TRUE(declined.error().isUserDeclined());
}

TEST_F(Catalogue, RefreshOfAnAreaNeverLists)
{
    const CaptureSource area = catalogue.makeAreaSource(1, QRectF(10.5, 20, 100, 50));
    // The number of listings is taken before the refresh and compared after it, because an area is
    // described fully by its display and rectangle. Its key writes the numbers with one decimal,
    // so 20 becomes "20.0".
    const int before = screen.listingsMade();
    const auto refreshed = await<CaptureSource>([&](auto done) { catalogue.refreshSource(area, token, done); });
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->id, QStringLiteral("area-1-10.5-20.0-100.0-50.0"));
    EXPECT_EQ(std::get<AreaTarget>(*refreshed->target), (AreaTarget{1, QRectF(10.5, 20, 100, 50)}));
    EXPECT_EQ(screen.listingsMade(), before);
}

TEST_F(Catalogue, AreaAndFileSources)
{
    // Display 7 is not on the screen; making an area source does not look for it.
    const CaptureSource area = catalogue.makeAreaSource(7, QRectF(0, 0, 1440, 900));
    EXPECT_EQ(area.id, QStringLiteral("area-7-0.0-0.0-1440.0-900.0"));
    EXPECT_EQ(area.title, QStringLiteral("Area"));
    EXPECT_EQ(area.kind, CaptureSource::Kind::area);
    EXPECT_TRUE(area.detail.isEmpty());
    EXPECT_TRUE(area.applicationID.isEmpty());
    EXPECT_EQ(area.stackingRank, CaptureSource::unrankedStacking);

    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/ann/Pictures/Quillbox 2026-12-15 09.00.00.png"));
    const CaptureSource a = catalogue.makeFileSource(url);
    const CaptureSource b = catalogue.makeFileSource(url);
    EXPECT_EQ(a.title, QStringLiteral("Quillbox 2026-12-15 09.00.00.png"));
    EXPECT_EQ(a.kind, CaptureSource::Kind::file);
    EXPECT_FALSE(a.target);
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("file-")));
    // "file-" has 5 characters and a UUID without braces has 36: 32 digits and 4 hyphens. The next
    // check puts the whole key in upper case and restores the prefix, so it fails if a digit of
    // the UUID is in lower case.
    EXPECT_EQ(a.id.size(), 5 + 36);
    EXPECT_EQ(a.id, a.id.toUpper().replace(QStringLiteral("FILE-"), QStringLiteral("file-")));
    EXPECT_NE(a.id, b.id) << "each file source gets a fresh key";
}

TEST_F(Catalogue, StackingRanksCountEveryEntryFrontToBack)
{
    screen.setStacking({7, 3, 11});
    // It starts as true so that a hook that never runs fails the check below. It is atomic because
    // the hook writes it from another thread.
    std::atomic<bool> onMainThread{true};
    QThread* const mainThread = QThread::currentThread();
    screen.onWindowListRead([&] { onMainThread = QThread::currentThread() == mainThread; });
    const StackingRanks ranks = awaitValue<StackingRanks>([&](auto done) { catalogue.windowStackingRanks(done); });
    EXPECT_EQ(ranks, (StackingRanks{{7, 0}, {3, 1}, {11, 2}}));
    EXPECT_FALSE(onMainThread) << "the window list is read off the main thread";
    // The hook refers to variables of this test, while the screen belongs to the fixture and
    // outlives them, so the hook is taken out before they go.
    screen.onWindowListRead({});
}

} // namespace
