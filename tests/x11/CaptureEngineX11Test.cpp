/*
 * Drives a CaptureEngine over an X11Screen on a running X server and checks what it lists and
 * which pixels it returns. The fixture opens an event and a request connection, builds the screen
 * on them and the engine on the screen, and starts a client program that opens windows on text
 * commands. Engine calls answer through callbacks, so tests go through await; what the server or
 * window manager changes in its own time is polled with eventually. Expected pixels follow from
 * the geometry and colours in the commands. The last test runs on a server of its own without a
 * window manager.
 */
#include "capture/CaptureEngine.h"
#include "fakes/FakeClock.h"
#include "platform/SpareMemory.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11Screen.h"
#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/TwoMonitors.h"
#include "x11support/XServer.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "x11support/X11Helpers.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace capture;
using platform::x11::Connection;
using platform::x11::EventConnection;
using platform::x11::X11Screen;

namespace {

using testsupport::eventually;

// A flat-coloured window of the test process itself, standing for the program's own windows, which
// captures leave out.
struct SolidOnTop : testsupport::SolidWidget {
    explicit SolidOnTop(QColor c) : SolidWidget(c, true) {}
};

// The System V shared segments this process has mapped (each MIT-SHM picture's memory).
int sharedSegments()
{
    // Linux names System V segments "/SYSV" plus their key in this file, so counting that text
    // counts the mappings. If the file cannot be read the result is -1, which the tests rule out
    // on their first count.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? int(maps.readAll().count("/SYSV")) : -1;
}

// True when each pixel has exactly this colour. The RGB32 conversion sets alpha to opaque, as in
// colour.rgb(). An image without pixels also gives true, so callers check the size too.
bool allOf(const QImage& image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (row[x] != colour.rgb())
                return false;
    }
    return true;
}

// One exactly matching pixel is enough; a blended or slightly different shade does not count. An
// empty image gives false. Both sides are compared with alpha forced to opaque.
bool containsColour(const QImage& image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((row[x] | 0xff000000u) == wanted)
                return true;
    }
    return false;
}

// One screen and engine per test on the shared X server, with helpers that turn the engine's
// callbacks into plain return values.
class EngineOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        events_ = EventConnection::open();
        requests_ = Connection::open();
        // Both connections are dereferenced next, so a failed one has to end the setup here.
        ASSERT_TRUE(events_ && requests_);
        screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_);
        engine_ = std::make_unique<CaptureEngine>(*screen_);
        ASSERT_TRUE(client_.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    }

    // Hands `start` a callback that stores the answer, then waits until it has come. T has to be
    // named by the caller, as it appears only in the callback's type. Without an answer in time
    // the test is marked failed and a missingSource error is returned, so that the caller still
    // has a result to look at.
    template <class T, class Start>
    CaptureResult<T> await(Start start)
    {
        std::optional<CaptureResult<T>> result;
        start([&](CaptureResult<T> r) { result = std::move(r); });
        EXPECT_TRUE(eventually([&] { return result.has_value(); }, 10000));
        if (!result)
            return platform::unexpected(CaptureError(CaptureFailure::missingSource));
        return std::move(*result);
    }

    // The sources as they are now. A refused listing fails the test and gives an empty list, so a
    // test that expects a refusal calls the engine through await instead.
    std::vector<CaptureSource> list()
    {
        auto r = await<std::vector<CaptureSource>>([&](auto done) { engine_->listSources({}, done); });
        EXPECT_TRUE(r.hasValue()) << (r ? "" : r.error().description().toStdString());
        return r ? r.value() : std::vector<CaptureSource>{};
    }

    // Asks for a fresh list at each call, so it can be polled until a new window turns up.
    // Displays hold another kind of target and are passed over; nullopt means that the window is
    // not listed at this moment.
    std::optional<CaptureSource> windowSource(quint32 window)
    {
        for (const CaptureSource& s : list())
            if (s.target)
                if (auto* w = std::get_if<WindowTarget>(&*s.target); w && w->window.windowID == window)
                    return s;
        return std::nullopt;
    }

    // The front window's picture once the desktop has settled: while the window manager moves the
    // focus, no window is active for a moment, and a capture then finds nothing in front.
    CaptureResult<CapturedFrame> frontShot(const QString& title)
    {
        CaptureResult<CapturedFrame> shot = platform::unexpected(CaptureError(CaptureFailure::nothingInFront));
        // The outcome of the wait is dropped on purpose of the return value: after a timeout the
        // last attempt goes back, an error or a picture with another title, and the caller's own
        // checks report it.
        eventually([&] {
            shot = await<CapturedFrame>([&](auto done) { engine_->captureFrontWindow(std::nullopt, {}, done); });
            return shot.hasValue() && shot->source.title == title;
        });
        return shot;
    }

    // The screen again, its kept memory given back on a clock of the test's own.
    void restOnFakeClock()
    {
        // The engine refers to the screen, so it has to go before the screen is replaced.
        engine_.reset();
        // Only the spare memory runs on the fake clock; the screen keeps the system clock. Kept
        // segments therefore age only when a test advances restClock_.
        screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_, false, X11Screen::RedirectStart::atOnce,
                                              &spare_);
        engine_ = std::make_unique<CaptureEngine>(*screen_);
    }

    // A window of 640x480 pixels (well over the size that travels through a shared segment) opened
    // once, and its picture: all `colour`. `whileHeld` runs while the picture is still held.
    bool largeWindowShot(const char* name, QColor colour, const std::function<void()>& whileHeld = {})
    {
        // The window's id is remembered by name, so a second call with the same name takes the
        // same window again and its `colour` is only what the picture is compared with. For
        // "first" in red the command reads "open first 100 100 640 480 #c03030 title=first".
        if (!windows_.contains(QLatin1String(name)))
            windows_[QLatin1String(name)] = client_.open(
                QStringLiteral("open %1 100 100 640 480 %2 title=%1").arg(QLatin1String(name), colour.name()));
        const quint32 window = windows_[QLatin1String(name)];
        std::optional<CaptureSource> source;
        // An id of 0 means that the window was not opened. The wait also fills `source`, which is
        // used below only after it succeeded.
        if (!window || !eventually([&] { return (source = windowSource(window)).has_value(); }))
            return false;
        auto shot = await<CapturedFrame>([&](auto done) { engine_->captureSource(*source, {}, done); });
        if (!shot)
            return false;
        // `shot` still owns the picture here, so the memory it was read into is in use; it is let
        // go when this method returns.
        if (whileHeld)
            whileHeld();
        EXPECT_EQ(shot->image.size(), QSize(640, 480));
        return allOf(shot->image, colour);
    }

    // Keeps the order of the engine's list, which the test with two monitors compares with the
    // order of Qt's screens.
    std::vector<CaptureSource> displays()
    {
        std::vector<CaptureSource> out;
        for (const CaptureSource& s : list())
            if (s.kind == CaptureSource::Kind::display)
                out.push_back(s);
        return out;
    }

    // The order of these members matters: they are destroyed from last to first, so the engine
    // goes before the screen it refers to, and the screen before the connections, the spare memory
    // and the clocks that it uses.
    platform::linuxos::SystemClock clock_;
    fakes::FakeClock restClock_;
    platform::SpareMemory spare_{restClock_};
    std::unique_ptr<EventConnection> events_;
    std::unique_ptr<Connection> requests_;
    std::unique_ptr<X11Screen> screen_;
    std::unique_ptr<CaptureEngine> engine_;
    testsupport::TestClient client_;
    // Window ids by name, filled by largeWindowShot.
    QHash<QString, quint32> windows_;
};

} // namespace

// A minimised window stays in the list, marked with a hint, but has no place in the stacking
// order, and capturing it gives an error with advice instead of a blank picture.
TEST_F(EngineOnX11, MinimisedWindowIsListedOffScreenAndRefusesCapture)
{
    const quint32 window = client_.open(QStringLiteral("open note 300 200 320 240 #c03030 title=Shopping list"));
    ASSERT_NE(window, 0u);
    ASSERT_EQ(client_.command(QStringLiteral("minimize note")), QStringLiteral("ok"));

    std::optional<CaptureSource> source;
    // The client's "ok" does not mean that the list shows the new state yet: the window may first
    // appear as an ordinary one. The hint is what tells the two apart, so the wait is for it.
    ASSERT_TRUE(eventually([&] {
        source = windowSource(window);
        return source && source->hint;
    })) << "the minimised window is not listed with a hint";
    EXPECT_EQ(*source->hint, QStringLiteral("Off screen"));
    EXPECT_EQ(source->title, QStringLiteral("Shopping list"));
    EXPECT_EQ(source->stackingRank, CaptureSource::unrankedStacking);

    auto shot = await<CapturedFrame>([&](auto done) { engine_->captureSource(*source, {}, done); });
    ASSERT_FALSE(shot.hasValue());
    EXPECT_TRUE(shot.error().is(CaptureFailure::emptyFrame));
    EXPECT_EQ(shot.error().description(),
              QStringLiteral("No image is available. Try restoring the window or opening its desktop."));
}

TEST_F(EngineOnX11, SharedSegmentsKeptForTheNextPictureGoAfterARestAndThePictureAfterIsRight)
{
    restOnFakeClock();
    // Counted before the first picture, as the process may have other segments mapped; the later
    // checks look only at the difference.
    const int before = sharedSegments();
    ASSERT_GE(before, 0);
    const struct {
        const char* name;
        QColor colour;
    } windows[] = {{"first", QColor(0xc0, 0x30, 0x30)}, {"second", QColor(0x30, 0x60, 0xc0)}};
    // Two rounds with different colours: a second picture that still held pixels of the first
    // would fail the colour check in largeWindowShot.
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(largeWindowShot(w.name, w.colour));
        // The picture has gone: its segment stays for the next one until the program rests.
        QCoreApplication::processEvents();
        // One more than at the start in both rounds, since the first round's segment is given back
        // before the second begins.
        EXPECT_EQ(sharedSegments(), before + 1);
        // Tests the limit to the millisecond: one short of keepTime the segment is still there,
        // and at keepTime it is gone. The count is read right after the clock moves, so the
        // release has to happen within advance itself.
        restClock_.advance(platform::SpareMemory::keepTime - std::chrono::milliseconds(1));
        EXPECT_EQ(sharedSegments(), before + 1);
        restClock_.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(sharedSegments(), before);
        ASSERT_EQ(client_.command(QStringLiteral("close %1").arg(QLatin1String(w.name))), QStringLiteral("ok"));
    }
}

TEST_F(EngineOnX11, ASegmentMadeReadyBeforeAPictureIsTheOneThePictureIsReadInto)
{
    restOnFakeClock();
    const int before = sharedSegments();
    // Nothing taken yet: nothing to make ready.
    screen_->prepareForScreenshots(1);
    // A wait that is expected to run out: the count has to stay the same for the whole short
    // period, which a single look could not show.
    EXPECT_FALSE(eventually([&] { return sharedSegments() != before; }, 300));
    const QColor red(0xc0, 0x30, 0x30);
    ASSERT_TRUE(largeWindowShot("first", red));
    QCoreApplication::processEvents();
    // The picture above gives the screen something to prepare for. Its own segment is then dropped
    // by the rest, so that a segment appearing below can only come from prepareForScreenshots.
    restClock_.advance(platform::SpareMemory::keepTime);
    ASSERT_EQ(sharedSegments(), before);

    screen_->prepareForScreenshots(1);
    // Polled, so the segment need not be there at the moment the call returns.
    ASSERT_TRUE(eventually([&] { return sharedSegments() == before + 1; }));
    // One kept already: no second.
    screen_->prepareForScreenshots(1);
    EXPECT_FALSE(eventually([&] { return sharedSegments() != before + 1; }, 300));
    // Two pictures to be held at once: one more, and no third.
    screen_->prepareForScreenshots(2);
    // The number asked for is a total and not an addition: with one segment kept, asking for 2
    // adds one, and asking for 2 again adds none.
    ASSERT_TRUE(eventually([&] { return sharedSegments() == before + 2; }));
    screen_->prepareForScreenshots(2);
    EXPECT_FALSE(eventually([&] { return sharedSegments() != before + 2; }, 300));
    // Counted while the picture is held. At before + 2 the picture lies in one of the two prepared
    // segments; one read into a segment of its own would make it before + 3.
    ASSERT_TRUE(largeWindowShot("first", red, [&] { EXPECT_EQ(sharedSegments(), before + 2); }));
    // Made ready is used: it goes after a rest as well.
    QCoreApplication::processEvents();
    restClock_.advance(platform::SpareMemory::keepTime);
    // Both segments have gone, the one the picture used and the one that was only prepared.
    EXPECT_EQ(sharedSegments(), before);
}

TEST_F(EngineOnX11, TwoMonitorsAreListedInScreenOrderWithTheirNumbers)
{
    // Two monitors of 960 by 1080 side by side, so the right one starts at x = 960 and the window
    // opened below at x = 1200 lies wholly on it.
    testsupport::TwoMonitors monitors(*testsupport::sharedXServer);
    ASSERT_TRUE(monitors.ready());
    // A window on the right half, so that both displays hold something to tell them apart.
    ASSERT_NE(client_.open(QStringLiteral("open right 1200 300 300 200 #20a060 title=Right")), 0u);

    const std::vector<CaptureSource> listed = displays();
    ASSERT_EQ(listed.size(), 2u);
    const QList<QScreen*> qt = QGuiApplication::screens();
    for (int i = 0; i < 2; ++i) {
        // The numbers start at 1 in list order: the first entry reads "Display 1 · 960 × 1080".
        EXPECT_EQ(listed[i].detail, QStringLiteral("Display %1 \u00B7 960 \u00D7 1080").arg(i + 1));
        // Where Qt knows no model for the monitor, the title falls back to the screen's name.
        EXPECT_EQ(listed[i].title, qt[i]->model().isEmpty() ? qt[i]->name() : qt[i]->model());
        ASSERT_TRUE(listed[i].target);
        const auto& target = std::get<DisplayTarget>(*listed[i].target);
        // Compared index by index with Qt's screens, which checks the order of the list as well as
        // the rectangles.
        EXPECT_EQ(target.display.frame, QRectF(qt[i]->geometry()));
    }

    // Each display's picture is its own half of the screen.
    for (const CaptureSource& d : listed) {
        auto shot = await<CapturedFrame>([&](auto done) { engine_->captureSource(d, {}, done); });
        ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
        EXPECT_EQ(shot->image.size(), QSize(960, 1080));
        // One check serves both displays: the green has to be in the picture of the right half and
        // must be missing from the left.
        const bool right = std::get<DisplayTarget>(*d.target).display.frame.x() == 960;
        EXPECT_EQ(containsColour(shot->image, QColor(0x20, 0xa0, 0x60)), right) << d.title.toStdString();
    }
}

TEST_F(EngineOnX11, FrontWindowPictureHoldsItsOpenMenu)
{
    const quint32 window = client_.open(QStringLiteral("open doc 200 200 400 300 #3060c0 title=Report"));
    ASSERT_NE(window, 0u);
    ASSERT_EQ(client_.command(QStringLiteral("raise doc")), QStringLiteral("ok"));
    // The window manager moves the focus after the command has been answered, so the menu is
    // opened only once the client's program is in front.
    ASSERT_TRUE(eventually([&] {
        auto front = screen_->frontmostApplication();
        return front && front->processID == client_.pid();
    }));
    // The menu hangs below the window's bottom edge and past its right edge.
    const quint32 menu = client_.open(QStringLiteral("menu m doc 520 450"));
    ASSERT_NE(menu, 0u);

    auto shot = frontShot(QStringLiteral("Report"));
    ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
    const QImage& picture = shot->image;
    EXPECT_EQ(shot->source.title, QStringLiteral("Report"));
    // Set because the window was found by the engine and not picked from the list.
    EXPECT_TRUE(shot->source.systemSelected);
    // Window (200..600, 200..500) and menu (from 520, 450) together: taller and wider than the window.
    ASSERT_GT(picture.height(), 300);
    ASSERT_GT(picture.width(), 400);
    // The menu reaches out only downwards and to the right, so the picture's origin is still the
    // window's corner at (200, 200).
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(0x30, 0x60, 0xc0));
    // Below the window inside the menu: the menu's own opaque pixels.
    EXPECT_EQ(qAlpha(picture.pixel(330, picture.height() - 5)), 255);
    // Below the window left of the menu: neither covers it, so it is transparent.
    EXPECT_EQ(qAlpha(picture.pixel(10, picture.height() - 5)), 0);
}

TEST_F(EngineOnX11, OurOwnWindowIsAbsentFromDisplayCaptureAndFreeze)
{
    // The client's window covers (100..800, 100..600), so it lies behind the whole of our own
    // window at (250..450, 250..400). The point (350, 325) used below is the middle of our window.
    const QColor under(0x40, 0xb0, 0x40);
    ASSERT_NE(client_.open(QStringLiteral("open back 100 100 700 500 #40b040 title=Behind")), 0u);
    const QColor ours(0xf0, 0x10, 0xd0);
    SolidOnTop own(ours);
    own.setGeometry(250, 250, 200, 150);
    own.show();
    ASSERT_TRUE(eventually([&] { return own.isVisible() && own.windowHandle() && own.windowHandle()->isExposed(); }));

    const std::vector<CaptureSource> listed = displays();
    ASSERT_EQ(listed.size(), 1u);
    // Our window is really on the screen: a picture that leaves nothing out shows it.
    const auto& display = std::get<DisplayTarget>(*listed[0].target).display;
    auto region = await<CapturedFrame>(
        [&](auto done) { engine_->captureRegion(display.displayID, QRectF(0, 0, 800, 700), listed[0], 0, {}, done); });
    ASSERT_TRUE(region.hasValue()) << region.error().description().toStdString();
    // Qt may call a window exposed before its pixels have arrived on the screen, so the region is
    // taken again until they show. Otherwise the checks below could pass only because our window
    // was not there yet. The region starts at (0, 0), so its pixel positions are screen positions.
    ASSERT_TRUE(eventually([&] {
        region = await<CapturedFrame>([&](auto done) {
            engine_->captureRegion(display.displayID, QRectF(0, 0, 800, 700), listed[0], 0, {}, done);
        });
        return region && region->image.pixelColor(350, 325) == ours;
    })) << "our window never reached the screen";

    auto shot = await<CapturedFrame>([&](auto done) { engine_->captureSource(listed[0], {}, done); });
    ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
    EXPECT_FALSE(containsColour(shot->image, ours));
    // The place of our window shows what is behind it and not a blank hole.
    EXPECT_EQ(shot->image.pixelColor(350, 325), under);

    // Freezing is a separate call of the engine, so the same two checks are made on its picture.
    auto frozen = await<std::vector<FrozenDisplay>>([&](auto done) { engine_->freezeDisplays({}, done); });
    ASSERT_TRUE(frozen.hasValue()) << frozen.error().description().toStdString();
    ASSERT_EQ(frozen->size(), 1u);
    EXPECT_FALSE(containsColour(frozen->front().image, ours));
    EXPECT_EQ(frozen->front().image.pixelColor(350, 325), under);
}

TEST_F(EngineOnX11, SessionThatShowsOnlySomeWindowsDeclinesTheFullList)
{
    screen_.reset();
    engine_.reset();
    // The last argument marks a session that shows only some of its windows; the other screens of
    // this fixture leave it false.
    screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_, true);
    engine_ = std::make_unique<CaptureEngine>(*screen_);
    // Called through await and not through list(), which would fail the test on the refusal that
    // is expected here.
    auto listed = await<std::vector<CaptureSource>>([&](auto done) { engine_->listSources({}, done); });
    ASSERT_FALSE(listed.hasValue());
    // The refusal comes as an error of its own kind, so it cannot be mistaken for a desktop
    // without windows.
    EXPECT_TRUE(listed.error().isUserDeclined());
    // What is on screen can still be taken: the front window and the freeze list on-screen windows only.
    auto frozen = await<std::vector<FrozenDisplay>>([&](auto done) { engine_->freezeDisplays({}, done); });
    EXPECT_TRUE(frozen.hasValue());
}

TEST_F(EngineOnX11, FrontDialogIsCapturedWithTheWindowItBelongsTo)
{
    const quint32 window = client_.open(QStringLiteral("open main 200 200 400 300 #3060c0 title=Editor"));
    ASSERT_NE(window, 0u);
    const quint32 dialog = client_.open(QStringLiteral("dialog ask main 300 275 200 150 #e0c020 title=Save changes?"));
    ASSERT_NE(dialog, 0u);
    ASSERT_EQ(client_.command(QStringLiteral("raise ask")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([&] {
        // The list runs from front to back, so d < m means that the dialog stands in front. Both
        // have to be found first: a missing main window would give the end position and pass as
        // being behind.
        const auto list = screen_->onScreenWindowList();
        const auto d = std::find(list.begin(), list.end(), dialog), m = std::find(list.begin(), list.end(), window);
        const auto front = screen_->frontmostApplication();
        return d != list.end() && m != list.end() && d < m && front && front->processID == client_.pid();
    })) << "the dialog never stood in front of its window";

    auto shot = frontShot(QStringLiteral("Editor"));
    ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
    // The main window is the picture, with its dialog on it as on screen.
    EXPECT_EQ(shot->source.title, QStringLiteral("Editor"));
    // The dialog covers (300..500, 275..425), wholly inside the window's (200..600, 200..500), so
    // the picture keeps the window's own size.
    ASSERT_EQ(shot->image.size(), QSize(400, 300));
    EXPECT_EQ(shot->image.pixelColor(20, 20), QColor(0x30, 0x60, 0xc0));
    // Picture point (200, 150) is screen point (400, 350), the middle of the dialog.
    EXPECT_EQ(shot->image.pixelColor(200, 150), QColor(0xe0, 0xc0, 0x20));
}

// Puts each kind of overlap into one picture: the window's own menu and tooltip, another program's
// windows above it, and a window of ours. The checks turn screen positions into picture positions
// by taking off the window's corner, (200, 200).
TEST_F(EngineOnX11, FrontWindowPictureIsTheScreenInsideItsPiecesWithoutOurWindows)
{
    // Another program's always-on-top window over the window's right part, opened first so that the
    // window can then be brought to the front under it.
    testsupport::TestClient other;
    ASSERT_TRUE(other.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    ASSERT_NE(other.open(QStringLiteral("open top 500 260 200 100 #20a040 above title=On top")), 0u);
    ASSERT_NE(client_.open(QStringLiteral("open doc 200 200 400 300 #3060c0 title=Report")), 0u);
    ASSERT_EQ(client_.command(QStringLiteral("raise doc")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([&] {
        auto front = screen_->frontmostApplication();
        return front && front->processID == client_.pid();
    }));
    // Its menu with a 2-pixel outline hangs below the window; its tooltip lies inside it.
    ASSERT_NE(client_.open(QStringLiteral("raw menu 300 480 150 60 #e0e0e0 popup_menu override border=2:#202020")), 0u);
    ASSERT_NE(client_.open(QStringLiteral("raw tip 250 250 80 20 #ffffc0 tooltip override")), 0u);
    // The other program's notification over the window and the menu; a window of ours over the window.
    ASSERT_NE(other.open(QStringLiteral("raw note 400 450 150 80 #e02080 notification override")), 0u);
    SolidOnTop ours(QColor(0xf0, 0x10, 0xd0));
    // Our window must not take the focus, or the client's window would no longer be the one in
    // front.
    ours.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    ours.setAttribute(Qt::WA_ShowWithoutActivating);
    ours.setGeometry(220, 400, 80, 60);
    ours.show();
    // Waits until the server's list holds our window; before that its absence from the picture
    // would prove nothing.
    ASSERT_TRUE(eventually([&] {
        auto shown = screen_->onScreenWindowList();
        return std::find(shown.begin(), shown.end(), quint32(ours.winId())) != shown.end();
    }));

    auto shot = frontShot(QStringLiteral("Report"));
    ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
    const QImage& picture = shot->image;
    // The window (200..600, 200..500) and the menu with its border (298..452, 478..542).
    ASSERT_EQ(picture.size(), QSize(400, 342));
    const QColor window(0x30, 0x60, 0xc0), outline(0x20, 0x20, 0x20), note(0xe0, 0x20, 0x80);
    EXPECT_EQ(picture.pixelColor(10, 10), window);
    EXPECT_EQ(picture.pixelColor(60, 60), QColor(0xff, 0xff, 0xc0)) << "its tooltip";
    EXPECT_EQ(picture.pixelColor(150, 300), QColor(0xe0, 0xe0, 0xe0)) << "its menu";
    // The outline's two left corners: 298 - 200 = 98 across, and 478 - 200 = 278 down to 341, the
    // last row of the picture. They show that the border counts as part of the menu.
    for (const QPoint outer : {QPoint(98, 278), QPoint(98, 341)})
        EXPECT_EQ(picture.pixelColor(outer), outline) << "the menu's outline at " << outer.x() << "," << outer.y();
    // Screen point (550, 300), inside the window on top at (500..700, 260..360). Other programs'
    // windows stay in the picture where they cover one of its pieces.
    EXPECT_EQ(picture.pixelColor(350, 100), QColor(0x20, 0xa0, 0x40)) << "the other program's window on top";
    EXPECT_EQ(picture.pixelColor(250, 280), note) << "the other program's notification over the window";
    // Screen point (420, 520): below the window, whose bottom is at 500, and inside both the menu
    // and the notification.
    EXPECT_EQ(picture.pixelColor(220, 320), note) << "and over the menu";
    // Screen point (250, 430), inside our window at (220..300, 400..460), so the colour of the
    // window below it is expected.
    EXPECT_EQ(picture.pixelColor(50, 230), window) << "our window is left out";
    EXPECT_EQ(qAlpha(picture.pixel(10, 341)), 0) << "beside the menu";
    EXPECT_EQ(qAlpha(picture.pixel(300, 330)), 0) << "beside the menu, where only the notification is";
}

TEST_F(EngineOnX11, AWindowWithOnlyAHintsIconIsListedWithIt)
{
    // As older Xlib clients such as xterm give their icon: no _NET_WM_ICON, a pixmap and a mask in
    // WM_HINTS, set before the window is mapped. One process a case: the icon is the application's.
    const struct {
        // The icon's size, the depth of its pixmap and, where given, a mask. At depth 1 the pixmap
        // holds only two values, so black and white are expected in place of red and blue.
        const char* hints;
        QRgb top, bottom;
        bool masked;
    } cases[] = {
        {"32x32:24:mask", qRgb(255, 0, 0), qRgb(0, 0, 255), true},
        {"32x32:1:mask", qRgb(0, 0, 0), qRgb(255, 255, 255), true},
        {"32x32:24", qRgb(255, 0, 0), qRgb(0, 0, 255), false},
    };
    for (const auto& c : cases) {
        testsupport::TestClient app;
        ASSERT_TRUE(app.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
        const quint32 id = app.open(
            QStringLiteral("raw hinted 60 60 160 100 #808080 normal hints=%1 title=Hinted").arg(QLatin1String(c.hints)));
        ASSERT_NE(id, 0u) << c.hints;
        std::optional<CaptureSource> source;
        // The icon is read from this same listing, so `source` has to be the entry found by the
        // wait that succeeded.
        ASSERT_TRUE(eventually([&] { return (source = windowSource(id)).has_value(); })) << c.hints;
        ASSERT_TRUE(source->appIcon) << c.hints;
        // Asked for at its own 32 by 32, so that no scaling blends the edges, and turned into
        // plain ARGB for comparison with qRgb values.
        const QImage icon = source->appIcon->pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(32, 32)) << c.hints;
        // x = 20 is clear of the masked quarter; rows 4 and 28 lie in the upper and lower halves,
        // so an icon turned upside down would fail.
        EXPECT_EQ(icon.pixel(20, 4), c.top) << c.hints;
        EXPECT_EQ(icon.pixel(20, 28), c.bottom) << c.hints;
        // The mask leaves the left quarter out.
        EXPECT_EQ(icon.pixel(3, 4), c.masked ? 0u : c.top) << c.hints;
        EXPECT_EQ(icon.pixel(3, 28), c.masked ? 0u : c.bottom) << c.hints;
    }
}

TEST_F(EngineOnX11, AWindowKeptOnTopIsListedAndIsTheFrontWindow)
{
    // Another program's window behind it, a panel and a desktop.
    testsupport::TestClient other;
    ASSERT_TRUE(other.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    ASSERT_NE(other.open(QStringLiteral("open below 200 200 400 300 #e00000 title=Below")), 0u);
    // The panel and the desktop are windows of the same client as the one below, but of types that
    // must not be offered as sources.
    const quint32 dock = other.open(QStringLiteral("raw panel 0 1040 1920 40 #303030 dock title=Panel"));
    const quint32 desk = other.open(QStringLiteral("raw desk 0 0 1920 1080 #202020 desktop title=Desk"));
    const quint32 top = client_.open(QStringLiteral("open top 300 250 300 200 #20a040 above title=Kept on top"));
    ASSERT_TRUE(dock && desk && top);
    ASSERT_EQ(client_.command(QStringLiteral("raise top")), QStringLiteral("ok"));
    ASSERT_TRUE(eventually([&] {
        auto front = screen_->frontmostApplication();
        return front && front->processID == client_.pid();
    }));

    std::optional<CaptureSource> source;
    ASSERT_TRUE(eventually([&] { return (source = windowSource(top)).has_value(); }));
    EXPECT_EQ(source->title, QStringLiteral("Kept on top"));
    for (const CaptureSource& s : list()) {
        // An entry can be without a target, and a display's target is not a window's; both give a
        // null pointer here and are skipped.
        if (auto* w = s.target ? std::get_if<WindowTarget>(&*s.target) : nullptr) {
            EXPECT_TRUE(w->window.windowID != dock && w->window.windowID != desk) << s.title.toStdString();
        }
    }

    auto shot = frontShot(QStringLiteral("Kept on top"));
    ASSERT_TRUE(shot.hasValue()) << shot.error().description().toStdString();
    const QRect frame = std::get<WindowTarget>(*source->target).window.frame.toRect();
    ASSERT_EQ(shot->image.size(), frame.size());
    // The expected picture is read from the root window over the test's own request connection, so
    // it does not depend on the engine.
    EXPECT_EQ(shot->image.convertToFormat(QImage::Format_RGB32), testsupport::rootPicture(*requests_, frame));
    EXPECT_TRUE(allOf(shot->image, QColor(0x20, 0xa0, 0x40)));
}

// Without a window manager nobody tells the program which windows are clients, how they are
// stacked or which is active, so the list and the front window have to come from the server's own
// state.
TEST(EngineWithoutWindowManager, ListsTheClientsInStackingOrderAndTakesTheFocusedOneAsTheFront)
{
    // Declared first so that it is destroyed last, after the engine, the connections and the
    // clients that use it.
    testsupport::XServer server;
    ASSERT_TRUE(server.start(1280, 720, false)) << server.error().toStdString();
    const QByteArray display = server.display().toLatin1();
    auto events = EventConnection::open(display);
    auto requests = Connection::open(display);
    ASSERT_TRUE(events && requests);
    platform::linuxos::SystemClock clock;
    X11Screen screen(*events, *requests, clock);
    CaptureEngine engine(screen);

    // Three programs: the front window is the front application's own.
    testsupport::TestClient a, b, c;
    // A program each, so that the front application alone already decides which of the three
    // windows is meant.
    for (testsupport::TestClient* client : {&a, &b, &c})
        ASSERT_TRUE(client->start(testsupport::testClientProgram(), server.display()));
    const quint32 first = a.open(QStringLiteral("open first 100 100 300 200 #c03030 title=First"));
    const quint32 second = b.open(QStringLiteral("open second 200 150 300 200 #30c030 title=Second"));
    const quint32 third = c.open(QStringLiteral("open third 300 200 300 200 #3030c0 title=Third"));
    ASSERT_TRUE(first && second && third);
    // Front to back: first, third, second.
    ASSERT_EQ(a.command(QStringLiteral("raise first")), QStringLiteral("ok"));

    std::vector<quint32> frontToBack;
    QHash<QString, QRect> frames;
    ASSERT_TRUE(eventually([&] {
        std::optional<CaptureResult<std::vector<CaptureSource>>> listed;
        engine.listSources({}, [&](auto r) { listed = std::move(r); });
        if (!eventually([&] { return listed.has_value(); }) || !listed->hasValue())
            return false;
        // A lower rank is nearer to the front, and pairs sort by their first member, so sorting
        // gives the ids from front to back.
        std::vector<std::pair<std::int64_t, quint32>> ranked;
        for (const CaptureSource& s : listed->value())
            if (s.target)
                if (auto* w = std::get_if<WindowTarget>(&*s.target)) {
                    ranked.emplace_back(s.stackingRank, w->window.windowID);
                    // Kept by title for the check in `front`, which looks up the rectangle of the
                    // window that was captured.
                    frames[s.title] = w->window.frame.toRect();
                }
        std::sort(ranked.begin(), ranked.end());
        // The wait runs this several times, so what an earlier listing left has to go.
        frontToBack.clear();
        for (const auto& [rank, id] : ranked)
            frontToBack.push_back(id);
        // The windows open as first, second, third, each above the last; raising the first then
        // leaves first, third, second.
        return frontToBack == std::vector<quint32>{first, third, second};
    })) << "listed: "
        << frontToBack.size() << " windows";

    // Sets the focus and the pointer, takes the front window and returns its title. The point
    // (450, 170) used below lies only in the second window (200..500, 150..350): the first ends at
    // x = 400 and the third begins at y = 200.
    const auto front = [&](xcb_window_t focus, QPoint pointer) {
        xcb_set_input_focus(requests->get(), XCB_INPUT_FOCUS_POINTER_ROOT, focus, XCB_CURRENT_TIME);
        // With no source window the move is unconditional, and with the root as destination the
        // coordinates are those of the screen.
        xcb_warp_pointer(requests->get(), XCB_NONE, requests->root(), 0, 0, 0, 0, int16_t(pointer.x()),
                         int16_t(pointer.y()));
        // Comes before the capture so that it finds the new focus and pointer position.
        requests->sync();
        std::optional<CaptureResult<CapturedFrame>> shot;
        engine.captureFrontWindow(std::nullopt, {}, [&](auto r) { shot = std::move(r); });
        EXPECT_TRUE(eventually([&] { return shot.has_value(); }));
        if (!shot || !shot->hasValue()) {
            ADD_FAILURE() << "no front window: " << (shot ? shot->error().description().toStdString() : "");
            // The empty title makes the caller's comparison fail too, and the missing picture is
            // not touched.
            return QString();
        }
        // The window's own rectangle of the screen, with what lies over it.
        EXPECT_EQ((*shot)->image.convertToFormat(QImage::Format_RGB32),
                  testsupport::rootPicture(*requests, frames.value((*shot)->source.title)))
            << (*shot)->source.title.toStdString();
        return (*shot)->source.title;
    };
    // The pointer lies over another window: the focus decides.
    EXPECT_EQ(front(third, QPoint(450, 170)), QStringLiteral("Third"));
    // The focus follows the pointer: the window under it.
    EXPECT_EQ(front(XCB_INPUT_FOCUS_POINTER_ROOT, QPoint(450, 170)), QStringLiteral("Second"));
}
