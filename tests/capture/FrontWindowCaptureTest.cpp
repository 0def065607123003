/*
 * Scripts a fake screen of displays, applications and stacked windows, asks the capture engine for
 * the window in front, and checks the size, single pixels, source data or failure that comes back.
 * Windows are placed in screen points, while pixels are read in picture coordinates, which start
 * at the top-left corner of the captured area. The screen has to be scripted before the capture
 * starts. Tables whose rows would disturb each other build a new screen and engine per row and
 * share just the fixture's cancel token. Other tests call the front window part directly for
 * thumbnails, attached windows, comparisons and listings.
 */
#include "EngineTestSupport.h"

#include <QPainter>

using namespace capture;
using namespace enginetest;

namespace {

// The process number is part of the source's id, so the browser tests below expect ids that start
// with "front-300-".
constexpr qint64 browserPID = 300;
constexpr int popUpLevel = 101;
constexpr int floatingLevel = 3;
const QColor grey(128, 128, 128);

// The window is taken by value, so the layer is set on a copy and the call can be nested inside
// addWindow.
FakeScreen::Window atLayer(FakeScreen::Window w, int layer)
{
    w.layer = layer;
    return w;
}

// Starts each test with one display, three running applications and the editor in front, but no
// windows. Tests add their windows back to front, so the window added last stands on top unless
// setStacking gives another order.
class FrontWindow : public EngineTest {
protected:
    void SetUp() override
    {
        // At scale 1 a point is one pixel, so a picture's size equals the size of the captured
        // area in points, and a pixel's position is its screen position less the area's top-left
        // corner.
        screen.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
        screen.addApplication(application(editorPID, QStringLiteral("Editor"), QStringLiteral("org.example.editor")));
        screen.addApplication(application(browserPID, QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")));
        screen.addApplication(application(ownPID, QStringLiteral("Quillbox"), QStringLiteral("com.quillbox.mac")));
        screen.setFrontmost(editorPID);
    }

    // Turns the callback of the engine into a returned result by waiting for it. The number in
    // leaveOut is a window's ID, and the fixture's token is passed along, so cancelling that token
    // ends captures started here.
    CaptureResult<CapturedFrame> front(std::optional<quint32> leaveOut = std::nullopt)
    {
        return await<CapturedFrame>([&](auto done) { engine.captureFrontWindow(leaveOut, token, done); });
    }
};

TEST_F(FrontWindow, SourceOfTheFrontWindow)
{
    // The spaces and the line break around the title are there to be trimmed: the source's title
    // has to come out as plain "Report".
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("  Report \n"), Qt::white));
    const auto frame = front();
    ASSERT_TRUE(frame);
    const CaptureSource& s = frame->source;
    // The id is built from the process and the window, here editor process 200 and window 1.
    EXPECT_EQ(s.id, QStringLiteral("front-200-1"));
    EXPECT_EQ(s.title, QStringLiteral("Report"));
    EXPECT_EQ(s.detail, QStringLiteral("Editor"));
    EXPECT_EQ(s.applicationID, QStringLiteral("Editor"));
    EXPECT_EQ(s.kind, CaptureSource::Kind::window);
    EXPECT_TRUE(s.systemSelected);
    EXPECT_FALSE(s.isCurrent);
    EXPECT_FALSE(s.hint);
    EXPECT_FALSE(s.target);
    // A front window is captured by itself and not picked from a ranked list, so its source
    // carries the value for no rank.
    EXPECT_EQ(s.stackingRank, CaptureSource::unrankedStacking);
    EXPECT_EQ(frame->image.size(), QSize(400, 300));
    EXPECT_EQ(frame->image.pixelColor(200, 150), QColor(Qt::white));
    EXPECT_EQ(frame->marks, 0);
    EXPECT_FALSE(frame->lastNumber);
}

TEST_F(FrontWindow, TitleAndApplicationNameFallBack)
{
    // The name comes from the localized name, then the listed name, then the word "Window". A
    // title that is blank after trimming takes that name, so the last row gets "Window" for both
    // title and name.
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> localizedName;
        QString listedName;
        QString expectedTitle;
        QString expectedName;
    } cases[] = {
        {"title of only spaces",
         QStringLiteral("   "),
         QStringLiteral("Notes"),
         {},
         QStringLiteral("Notes"),
         QStringLiteral("Notes")},
        {"no localized name", QStringLiteral("Todo"), std::nullopt, QStringLiteral("notes-bin"), QStringLiteral("Todo"),
         QStringLiteral("notes-bin")},
        {"no name at all", QString(), std::nullopt, {}, QStringLiteral("Window"), QStringLiteral("Window")},
    };
    // Rows share one screen, so each takes its own process and window number, 901, 902 and 903.
    // The windows of earlier rows stay on the screen but belong to applications that are no longer
    // in front.
    qint64 pid = 900;
    for (const Case& c : cases) {
        auto app = application(++pid, QString());
        app.running.localizedName = c.localizedName;
        app.listedName = c.listedName;
        screen.addApplication(app);
        screen.addWindow(window(quint32(pid), pid, QRectF(0, 0, 100, 100), c.title));
        screen.setFrontmost(pid);
        const auto frame = front();
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->source.title, c.expectedTitle) << c.name;
        EXPECT_EQ(frame->source.detail, c.expectedName) << c.name;
    }
}

// Each row takes away one thing a capture needs: an application in front, an ordinary window of
// that application, a place in the stacking, a display under the window, or permission to show it.
// All must end in the same failure and not in an empty picture.
TEST_F(FrontWindow, NothingInFront)
{
    struct Case {
        const char* name;
        // Runs on a screen that already has its display, both applications and the editor in
        // front, so a row states just what differs.
        std::function<void(FakeScreen&)> script;
        std::optional<quint32> leaveOut;
    } cases[] = {
        {"no frontmost application", [](FakeScreen& s) { s.setFrontmost(std::nullopt); }, std::nullopt},
        {"only a palette",
         [](FakeScreen& s) { s.addWindow(atLayer(window(1, editorPID, QRectF(0, 0, 100, 100)), floatingLevel)); },
         std::nullopt},
        {"window missing from the stacking",
         [](FakeScreen& s) {
             s.addWindow(window(1, editorPID, QRectF(0, 0, 100, 100)));
             // The window is still listed, but the emptied stacking no longer says where it
             // stands, so it cannot be chosen as the front one.
             s.setStacking({});
         },
         std::nullopt},
        {"window on no display", [](FakeScreen& s) { s.addWindow(window(1, editorPID, QRectF(5000, 5000, 100, 100))); },
         std::nullopt},
        {"the only window is left out",
         [](FakeScreen& s) { s.addWindow(window(1, editorPID, QRectF(0, 0, 100, 100))); }, 1u},
        {"window of another application",
         [](FakeScreen& s) { s.addWindow(window(1, browserPID, QRectF(0, 0, 100, 100))); }, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new screen per row keeps the windows of one row from serving as the front window of
        // the next.
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
        fresh.addApplication(application(editorPID, QStringLiteral("Editor")));
        fresh.addApplication(application(browserPID, QStringLiteral("Safari")));
        fresh.setFrontmost(editorPID);
        c.script(fresh);
        CaptureEngine freshEngine(fresh);
        const auto frame = await<CapturedFrame>(
            [&](auto done) { freshEngine.captureFrontWindow(c.leaveOut, token, done); });
        ASSERT_FALSE(frame) << c.name;
        EXPECT_TRUE(frame.error().is(CaptureFailure::nothingInFront)) << c.name;
    }
}

// A browser window with a thin untitled bar near its bottom edge, the bar in front.
TEST_F(FrontWindow, LinkPreviewBarJoinsTheBrowserWindow)
{
    // Two ways lead to a joined picture. Safari's thin bar joins by its position alone when it
    // ends at most 16 points above the window's bottom, which costs no thumbnail. Any other bar
    // here is compared through thumbnails: the rows expect two when the bar turns out to be
    // separate and a third when it proves to be drawn by the window.
    struct Case {
        const char* name;
        double gapBelowBar; // points between the bar's bottom and the window's
        QString bundle;
        bool childOfWindow;
        QSize picture;
        // Counts the small test pictures taken before the real one, so the row also fixes how much
        // work the decision may cost.
        int thumbnails;
    } cases[] = {
        {"thin bar 4 pt above the bottom", 4, QStringLiteral("com.apple.Safari"), false, QSize(800, 600), 0},
        {"thin bar exactly 16 pt above", 16, QStringLiteral("com.apple.Safari"), false, QSize(800, 600), 0},
        {"17 pt above, not drawn by the window", 17, QStringLiteral("com.apple.Safari"), false, QSize(300, 20), 2},
        {"17 pt above, a child of the window", 17, QStringLiteral("com.apple.Safari"), true, QSize(800, 600), 3},
        {"another browser's bar, not drawn by the window", 4, QStringLiteral("org.mozilla.firefox"), false,
         QSize(300, 20), 2},
    };
    for (const Case& c : cases) {
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
        fresh.addApplication(application(browserPID, QStringLiteral("Browser"), c.bundle));
        fresh.setFrontmost(browserPID);
        fresh.addWindow(window(1, browserPID, QRectF(100, 100, 800, 600), QStringLiteral("Page"), Qt::white));
        // The page spans 100 to 700 vertically and the bar is 20 points high. With a gap of 4 the
        // bar starts at 676 and ends at 696, which leaves 4 points below it.
        auto bar = window(2, browserPID, QRectF(104, 700 - c.gapBelowBar - 20, 300, 20), QString(), grey);
        if (c.childOfWindow)
            bar.parent = 1;
        fresh.addWindow(bar);
        CaptureEngine freshEngine(fresh);

        const auto frame = await<CapturedFrame>(
            [&](auto done) { freshEngine.captureFrontWindow(std::nullopt, token, done); });
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->image.size(), c.picture) << c.name;
        // The added one is the picture itself, taken after the thumbnails.
        EXPECT_EQ(fresh.screenshotsMade(), c.thumbnails + 1) << c.name;
        const QImage& image = frame->image;
        bool opaque = true;
        // Looks at every seventh pixel in both directions and stops at the first one that is not
        // opaque. A bar wrongly joined as a separate piece, or a corner left unpainted, would show
        // as transparency.
        for (int y = 0; y < image.height() && opaque; y += 7)
            for (int x = 0; x < image.width() && opaque; x += 7)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        EXPECT_TRUE(opaque) << c.name << ": no transparent areas";
        // The picture's size tells whether the bar joined. If it did, the page gives the source
        // its window number; otherwise the bar is the front window and is captured alone.
        if (c.picture == QSize(800, 600)) {
            EXPECT_EQ(frame->source.id, QStringLiteral("front-300-1")) << c.name;
            EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white)) << c.name;
            // Reads the middle row of the bar in picture coordinates. For a gap of 4 this is row
            // 586, inside the bar's rows 576 to 595.
            EXPECT_EQ(image.pixelColor(100, int(600 - c.gapBelowBar - 10)), grey) << c.name << ": the bar shows";
        } else {
            EXPECT_EQ(frame->source.id, QStringLiteral("front-300-2")) << c.name;
        }
    }
}

TEST_F(FrontWindow, PopUpMenuBelowTheWindowJoinsWithATransparentGap)
{
    // The window covers 100 to 400 vertically and the menu 420 to 520, so 20 points of screen lie
    // between them. A menu joins although it does not touch the window.
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc"), Qt::white));
    screen.addWindow(atLayer(window(3, editorPID, QRectF(150, 420, 200, 100), QString(), Qt::red), popUpLevel));
    screen.setPopUpMenuLevel(popUpLevel);

    const auto frame = front();
    ASSERT_TRUE(frame);
    const QImage& image = frame->image;
    // The picture is the box around both pieces: 400 wide as the window, and 420 high from 100 to
    // 520.
    ASSERT_EQ(image.size(), QSize(400, 420));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(60, 330), QColor(Qt::red)) << "the menu";
    // Row 310 lies in the gap, which fills picture rows 300 to 319. The gap belongs to no kept
    // window and must stay transparent instead of showing the screen behind.
    EXPECT_EQ(alphaAt(image, 60, 310), 0) << "between window and menu";
    EXPECT_EQ(alphaAt(image, 10, 350), 0) << "beside the menu";
    EXPECT_EQ(alphaAt(image, 399, 419), 0);
    EXPECT_EQ(frame->source.id, QStringLiteral("front-200-1"));
}

TEST_F(FrontWindow, PalettesAreKeptWhenConnectedToThePicture)
{
    // The first palette reaches over the window's right edge at 500. The second overlaps only the
    // first, between 540 and 550, and so is reached through it. The third starts at 700 and
    // overlaps nothing, so it must not widen the picture.
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc"), Qt::white));
    screen.addWindow(
        atLayer(window(4, editorPID, QRectF(450, 150, 100, 100), QStringLiteral("Tools"), Qt::red), floatingLevel));
    screen.addWindow(
        atLayer(window(5, editorPID, QRectF(540, 150, 100, 50), QStringLiteral("Colours"), Qt::green), floatingLevel));
    screen.addWindow(
        atLayer(window(6, editorPID, QRectF(700, 100, 50, 50), QStringLiteral("Far"), Qt::blue), floatingLevel));

    const auto frame = front();
    ASSERT_TRUE(frame);
    const QImage& image = frame->image;
    // The kept pieces run from 100 to 640 across, which gives 540. Had the far palette been kept,
    // the width would be 650.
    ASSERT_EQ(image.size(), QSize(540, 300)) << "the palette that touches nothing is dropped";
    EXPECT_EQ(image.pixelColor(420, 100), QColor(Qt::red)) << "palette over the window's edge";
    EXPECT_EQ(image.pixelColor(500, 70), QColor(Qt::green)) << "palette touching only the other palette";
    // This point is below the second palette and right of the first, so it is inside the picture's
    // box but in none of its windows.
    EXPECT_EQ(alphaAt(image, 500, 130), 0);
    EXPECT_EQ(alphaAt(image, 420, 280), 0);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST_F(FrontWindow, FullScreenOverlayIsIgnoredUnlessAtTheMenuLevel)
{
    // The same overlay covers the whole display in both rows and only its layer differs. At the
    // floating level it is dropped and the 400 x 300 window remains; at the menu level it counts
    // as a piece and stretches the picture to the display.
    struct Case {
        int layer;
        QSize picture;
    } cases[] = {{floatingLevel, QSize(400, 300)}, {popUpLevel, QSize(1440, 900)}};
    for (const Case& c : cases) {
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
        fresh.addApplication(application(editorPID, QStringLiteral("Editor")));
        fresh.setFrontmost(editorPID);
        fresh.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc")));
        fresh.addWindow(atLayer(window(7, editorPID, QRectF(0, 0, 1440, 900), QString(), QColor(0, 0, 0, 40)), c.layer));
        CaptureEngine freshEngine(fresh);
        const auto frame = await<CapturedFrame>(
            [&](auto done) { freshEngine.captureFrontWindow(std::nullopt, token, done); });
        ASSERT_TRUE(frame) << c.layer;
        EXPECT_EQ(frame->image.size(), c.picture) << c.layer;
    }
}

TEST_F(FrontWindow, WindowAcrossTwoDisplaysIsCutAtTheEdgeOfTheOneHoldingItsCentre)
{
    // The display holding the window's centre sets both the cut and the scale. In the first row
    // the centre is at x 900 on the left display, so the window keeps 600 to 1000, and 400 x 400
    // points at scale 2 give 800 x 800 pixels.
    struct Case {
        QRectF frame;
        QSize picture;
        double scale;
    } cases[] = {
        {QRectF(600, 100, 600, 400), QSize(800, 800), 2.0}, // centre on the left display, scale 2
        {QRectF(900, 100, 600, 400), QSize(500, 400), 1.0}, // centre on the right display
        {QRectF(100, 700, 400, 300), QSize(800, 200), 2.0}, // centre below every display
    };
    for (const Case& c : cases) {
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 1000, 800), 2.0, background});
        fresh.addDisplay({2, QRectF(1000, 0, 1000, 800), 1.0, Qt::darkGreen});
        fresh.addApplication(application(editorPID, QStringLiteral("Editor")));
        fresh.setFrontmost(editorPID);
        // In the last row the centre is at y 850, below both displays. The capture still succeeds
        // with the display the window overlaps: 400 x 100 points remain above y 800, or 800 x 200
        // pixels at scale 2.
        fresh.addWindow(window(1, editorPID, c.frame, QStringLiteral("Wide"), Qt::yellow));
        CaptureEngine freshEngine(fresh);
        const auto frame = await<CapturedFrame>(
            [&](auto done) { freshEngine.captureFrontWindow(std::nullopt, token, done); });
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->image.size(), c.picture);
        EXPECT_EQ(frame->scale, c.scale);
        EXPECT_EQ(frame->image.pixelColor(0, 0), QColor(Qt::yellow));
        // With the first pixel this checks two opposite corners. A cut one pixel too wide would
        // bring in something other than the window's yellow.
        EXPECT_EQ(frame->image.pixelColor(c.picture.width() - 1, c.picture.height() - 1), QColor(Qt::yellow));
    }
}

TEST_F(FrontWindow, OurOwnWindowsShowOnlyWhenWeAreInFront)
{
    // Our settings window with the note over it; the editor behind both.
    screen.addWindow(window(30, editorPID, QRectF(0, 0, 1440, 900), QStringLiteral("Doc"), Qt::yellow));
    screen.addWindow(window(20, ownPID, QRectF(100, 100, 400, 300), QStringLiteral("Quillbox Settings"), Qt::white));
    // The note covers 300 to 450 by 120 to 180 on the screen. In a picture of the settings window,
    // which starts at 100, 100, the point 250, 50 therefore falls on it.
    screen.addWindow(atLayer(window(21, ownPID, QRectF(300, 120, 150, 60), QString(), Qt::magenta), floatingLevel));

    screen.setFrontmost(ownPID);
    // Window 21 is named as the one to leave out, so the settings window below it becomes the
    // front window and the note's place shows what is under it.
    const auto settings = front(21);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->source.id, QStringLiteral("front-4000-20"));
    EXPECT_EQ(settings->image.size(), QSize(400, 300));
    EXPECT_EQ(settings->image.pixelColor(250, 50), QColor(Qt::white)) << "the note is left out";

    // The stacking is given front to back: the note, the settings window, then the editor.
    screen.setStacking({21, 20, 30});
    const auto settingsWithNote = front(std::nullopt);
    ASSERT_TRUE(settingsWithNote);
    EXPECT_EQ(settingsWithNote->image.pixelColor(250, 50), QColor(Qt::magenta)) << "nothing to leave out";

    // The note now stands over the editor, while the settings window is behind it. With the editor
    // in front the note must vanish without being named in leaveOut.
    screen.setStacking({21, 30, 20});
    screen.setFrontmost(editorPID);
    const auto editor = front(std::nullopt);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->image.size(), QSize(1440, 900));
    // The editor starts at 0, 0, so picture and screen coordinates agree here, and 350, 140 is a
    // point that the note covers on the screen.
    EXPECT_EQ(editor->image.pixelColor(350, 140), QColor(Qt::yellow)) << "none of our windows show";
}

TEST_F(FrontWindow, WhatCoversTheKeptPiecesShowsAsOnScreenExceptOurOwnWindows)
{
    // Added back to front: the browser's menu and notification and a note of ours stand over the
    // editor and its menu.
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc"), Qt::white));
    screen.addWindow(atLayer(window(2, editorPID, QRectF(120, 120, 100, 60), QString(), Qt::green), popUpLevel));
    screen.addWindow(atLayer(window(3, editorPID, QRectF(300, 380, 100, 60), QString(), Qt::cyan), popUpLevel));
    screen.addWindow(atLayer(window(8, browserPID, QRectF(150, 150, 100, 100), QString(), Qt::red), popUpLevel));
    // This window's layer of 25 is below the menu's 101, yet it was added later. Its blue is
    // expected over the cyan menu, so the order of the stacking decides and not the layer number.
    screen.addWindow(atLayer(window(9, browserPID, QRectF(320, 400, 60, 60), QString(), Qt::blue), 25));
    screen.addWindow(atLayer(window(10, ownPID, QRectF(400, 150, 60, 60), QString(), Qt::magenta), floatingLevel));
    screen.setPopUpMenuLevel(popUpLevel);

    const auto frame = front();
    ASSERT_TRUE(frame);
    const QImage& image = frame->image;
    // The editor's window and its lower menu span 100 to 440 vertically, which gives 340. The blue
    // window reaches down to 460 but belongs to another program, so it may cover the picture
    // without enlarging it.
    ASSERT_EQ(image.size(), QSize(400, 340));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::green)) << "its own menu inside the window";
    EXPECT_EQ(image.pixelColor(140, 120), QColor(Qt::red)) << "another program's menu over it";
    EXPECT_EQ(image.pixelColor(210, 290), QColor(Qt::cyan)) << "its own menu below the window";
    EXPECT_EQ(image.pixelColor(240, 320), QColor(Qt::blue)) << "another program's notification over that menu";
    // The point is 420, 180 on the screen, under our note, and must show the white window beneath
    // it.
    EXPECT_EQ(image.pixelColor(320, 80), QColor(Qt::white)) << "our note is left out";
    EXPECT_EQ(alphaAt(image, 10, 320), 0);
}

TEST_F(FrontWindow, CancelledAfterTheListingOrTheStacking)
{
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc")));
    // Keeps the listing from finishing, so that the cancellation arrives while the engine waits
    // for it.
    screen.holdNextListing();
    const auto listing = cancelInFlight<CapturedFrame>(
        screen, token, [&](auto done) { engine.captureFrontWindow(std::nullopt, token, done); });
    ASSERT_FALSE(listing);
    EXPECT_TRUE(listing.error().isCancelled());

    // The fixture's token is already cancelled by now and would end the next capture at its start,
    // so the second half needs a new one.
    platform::CancelToken second;
    // The lambda holds a copy of the token. Cancelling the copy reaches the capture because copies
    // share their state, and it happens exactly while the window list is read.
    screen.onWindowListRead([second] { second.cancel(); });
    const auto stacking = await<CapturedFrame>(
        [&](auto done) { engine.captureFrontWindow(std::nullopt, second, done); });
    ASSERT_FALSE(stacking);
    EXPECT_TRUE(stacking.error().isCancelled());
    // Covers both halves: neither cancelled capture may have gone on to take a picture.
    EXPECT_EQ(screen.screenshotsMade(), 0);
}

TEST_F(FrontWindow, CancelledDuringTheAttachedWindowTestIsCancelled)
{
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 800, 600), QStringLiteral("Doc"), Qt::white));
    // A dialog over a larger window of the same application makes the engine compare thumbnails to
    // learn whether the two belong together. The held screenshot is the first of these.
    screen.addWindow(window(2, editorPID, QRectF(200, 200, 300, 200), QStringLiteral("Dialog"), grey));
    screen.holdNextScreenshot();
    const auto frame = cancelInFlight<CapturedFrame>(
        screen, token, [&](auto done) { engine.captureFrontWindow(std::nullopt, token, done); });
    ASSERT_FALSE(frame);
    EXPECT_TRUE(frame.error().isCancelled());
    EXPECT_EQ(screen.screenshotsMade(), 1) << "no further thumbnail after cancellation";
}

TEST_F(FrontWindow, ThumbnailIsFortyEightByThirtyTwoGreyRowsTopDown)
{
    // White above and black below make the order of rows visible: the first byte must be white and
    // the last one black.
    QImage halves(100, 100, QImage::Format_ARGB32_Premultiplied);
    halves.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so the painting is finished before
    // the image is given to the window.
    QPainter(&halves).fillRect(0, 50, 100, 50, Qt::black);
    auto w = window(1, editorPID, QRectF(0, 0, 100, 100));
    w.picture = halves;
    screen.addWindow(w);

    const auto bytes = await<QByteArray>([&](auto done) {
        engine.frontWindow().captureThumbnail(screen.windowFilter(screen.shareable(w)), true, QRectF(0, 0, 100, 100),
                                              token, done);
    });
    ASSERT_TRUE(bytes);
    // One byte per pixel: 48 x 32 is 1536, with no padding at the ends of rows. Byte 47 closes the
    // first row and byte 1535 the last.
    ASSERT_EQ(bytes->size(), 1536);
    EXPECT_EQ(uchar(bytes->at(0)), 255);
    EXPECT_EQ(uchar(bytes->at(47)), 255);
    EXPECT_EQ(uchar(bytes->at(1535)), 0);
    const auto& shot = screen.screenshots().back().configuration;
    EXPECT_EQ(QSize(shot.width, shot.height), QSize(48, 32));
    EXPECT_EQ(shot.includeChildWindows, true);

    // The token is cancelled before the call, so the thumbnail must answer with a cancellation
    // instead of bytes.
    token.cancel();
    const auto cancelled = await<QByteArray>([&](auto done) {
        engine.frontWindow().captureThumbnail(screen.windowFilter(screen.shareable(w)), false, QRectF(0, 0, 100, 100),
                                              token, done);
    });
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
}

TEST_F(FrontWindow, DialogOverItsWindowIsAttachedOnlyWhenTheWindowDrawsIt)
{
    // Only the row whose window really draws the dialog may answer true. A dialog in the window's
    // own colour must not pass for a part of it, and when no thumbnail can be had the answer is
    // false.
    struct Case {
        const char* name;
        bool child;
        QColor dialogColour;
        bool failThumbnails;
        bool attached;
    } cases[] = {
        {"child window", true, grey, false, true},
        {"separate window", false, grey, false, false},
        {"separate window that looks like its window", false, Qt::white, false, false},
        {"thumbnails fail", true, grey, true, false},
    };
    for (const Case& c : cases) {
        FakeScreen fresh;
        fresh.addDisplay({1, QRectF(0, 0, 1440, 900), 1.0});
        auto main = window(1, editorPID, QRectF(100, 100, 800, 600), QStringLiteral("Doc"), Qt::white);
        auto dialog = window(2, editorPID, QRectF(200, 200, 300, 200), QStringLiteral("Dialog"), c.dialogColour);
        if (c.child)
            dialog.parent = 1;
        fresh.addWindow(main);
        fresh.addWindow(dialog);
        if (c.failThumbnails)
            fresh.failScreenshots(FakeScreen::declinedError());
        CaptureEngine freshEngine(fresh);
        // The answer is a plain bool without an error, so a failed thumbnail cannot be told from a
        // separate window by the caller.
        const bool attached = awaitValue<bool>([&](auto done) {
            freshEngine.frontWindow().isAttachedChildWindow(
                fresh.shareable(dialog), fresh.shareable(main),
                fresh.shareable(FakeScreen::Display{1, QRectF(0, 0, 1440, 900)}), token, done);
        });
        EXPECT_EQ(attached, c.attached) << c.name;
    }
}

TEST_F(FrontWindow, OverlapTooSmallToSampleIsNotAttached)
{
    auto main = window(1, editorPID, QRectF(100, 100, 800, 600), QStringLiteral("Doc"));
    // The window ends at x 900 and this one starts at 890, so they share a strip just 10 points
    // wide. That is refused before any screenshot, even though the parent says it is a child.
    auto edge = window(2, editorPID, QRectF(890, 200, 300, 200), QStringLiteral("Side"));
    edge.parent = 1;
    screen.addWindow(main);
    screen.addWindow(edge);
    const bool attached = awaitValue<bool>([&](auto done) {
        engine.frontWindow().isAttachedChildWindow(screen.shareable(edge), screen.shareable(main),
                                                   screen.shareable(FakeScreen::Display{1, QRectF(0, 0, 1440, 900)}),
                                                   token, done);
    });
    EXPECT_FALSE(attached);
    EXPECT_EQ(screen.screenshotsMade(), 0);
}

TEST(FrontWindowHelpers, CountDifferingBytesAboveTheTolerance)
{
    // Lengths are given because the texts contain zero bytes, which would otherwise end them. In
    // the second row 0 and 0xff must differ by 255; read as signed bytes they would differ by 1
    // and pass as equal.
    struct Case {
        QByteArray a, b;
        int differing;
    } cases[] = {
        {QByteArray("\x00\x10\xff", 3), QByteArray("\x0c\x1d\xf2", 3), 2}, // 12 is within, 13 is not
        {QByteArray("\x00\x00\x00\x00", 4), QByteArray("\xff", 1), 1},     // over the shorter length
        {QByteArray(), QByteArray("\xff\xff", 2), 0},
        {QByteArray(1536, '\x80'), QByteArray(1536, '\x80'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrontWindowCapture::countDifferingBytes(c.a, c.b), c.differing);
}

TEST(FrontWindowHelpers, StackingComparesRanksWithMissingOnesLast)
{
    // A lower rank is nearer the front. Window 3 has no rank and must sort behind rank 5.
    const StackingRanks ranks{{1, 0}, {2, 5}};
    platform::ShareableWindow a, b, unranked;
    a.windowID = 1;
    b.windowID = 2;
    unranked.windowID = 3;
    EXPECT_TRUE(FrontWindowCapture::compareStacking(a, b, ranks));
    EXPECT_FALSE(FrontWindowCapture::compareStacking(b, a, ranks));
    EXPECT_TRUE(FrontWindowCapture::compareStacking(b, unranked, ranks));
    EXPECT_FALSE(FrontWindowCapture::compareStacking(unranked, a, ranks));
    // A window does not come before itself, which a comparison used for sorting has to guarantee.
    EXPECT_FALSE(FrontWindowCapture::compareStacking(a, a, ranks));
}

} // namespace

namespace {

// Listed first and taken later: which windows make the picture comes from the listing, their pixels
// from the moment of the capture, and a listing cancelled meanwhile takes nothing.
TEST_F(FrontWindow, AListedFrontWindowIsDrawnAsItIsWhenTaken)
{
    screen.addWindow(window(1, editorPID, QRectF(100, 100, 400, 300), QStringLiteral("Doc"), grey));
    screen.setIcon(editorPID, QIcon(QPixmap(16, 16)));
    const auto listing = await<FrontWindowCapture::ListingResult>(
        [&](auto done) { engine.frontWindow().listFrontWindow(token, done); });
    ASSERT_TRUE(listing);
    EXPECT_EQ(screen.screenshotsMade(), 0) << "a listing takes no picture";

    // Changes the window between the listing and the capture, so the colour of the result shows
    // when its pixels were read.
    screen.window(1).colour = Qt::white;
    screen.setFrontmost(browserPID); // the listing holds who was in front
    const auto frame = await<CapturedFrame>(
        [&](auto done) { engine.frontWindow().captureListedFrontWindow(*listing, std::nullopt, token, done); });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->source.id, QStringLiteral("front-200-1"));
    EXPECT_TRUE(frame->source.appIcon);
    EXPECT_EQ(frame->image.size(), QSize(400, 300));
    EXPECT_EQ(frame->image.pixelColor(200, 150), QColor(Qt::white)) << "drawn as it is when taken";

    platform::CancelToken cancelled;
    // Cancelled before the capture begins. The count of one below is the earlier, successful
    // picture, so this attempt added none.
    cancelled.cancel();
    const auto late = await<CapturedFrame>(
        [&](auto done) { engine.frontWindow().captureListedFrontWindow(*listing, std::nullopt, cancelled, done); });
    ASSERT_FALSE(late);
    EXPECT_TRUE(late.error().isCancelled());
    EXPECT_EQ(screen.screenshotsMade(), 1);
}

} // namespace
