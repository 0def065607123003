/*
 * Tests of X11Screen against a real X server: what it lists, what it tells about applications,
 * displays and icons, and which pixels its screenshots hold. Helper processes open windows from
 * short text commands, and the tests then poll until the server and the window manager have caught
 * up. A listed window or display is turned into a ContentFilter, the filter into a picture, and
 * the picture is judged by counting pixels of flat colours. Later tests change who redirects the
 * windows, to see when a window's own pixels can be had, when the screen stands in for them and
 * when a picture must fail.
 */
#include "platform/x11/X11Screen.h"
#include "platform/linux/SystemClock.h"
#include "support/BuildPaths.h"
#include "x11support/Compositors.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/TwoMonitors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "x11support/X11Helpers.h"

#include <memory>

#include <xcb/composite.h>

using namespace platform;
using namespace platform::x11;

namespace {

using testsupport::eventually;
using testsupport::SolidWidget;

// The tests share one server, while connections, screen and client processes are made anew for
// each test. The helpers turn the callback interface into plain return values: listing() and
// catalogue() go through answer(), and shot() goes through take().
class X11ScreenTest : public ::testing::Test {
protected:
    // A failed assertion here ends the set-up, and gtest then skips the test body but still runs
    // TearDown(). That works with half the members unset, since clearing an empty vector and
    // resetting an empty pointer do nothing.
    void SetUp() override
    {
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        display_ = testsupport::sharedXServer->display();
        events_ = EventConnection::open(display_.toLatin1());
        requests_ = Connection::open(display_.toLatin1());
        ASSERT_TRUE(events_ && requests_);
        screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_);
    }

    // The clients go before the screen, and the screen before the two connections and the clock it
    // was built on. The members are declared in an order that gives the same sequence when the
    // fixture is destroyed.
    void TearDown() override
    {
        clients_.clear();
        screen_.reset();
    }

    // Starts one more client process and returns a reference that lasts until TearDown(). The
    // vector holds pointers, so a second call may move its storage while the reference from the
    // first call stays good. A failed start is recorded with EXPECT, because ASSERT cannot be used
    // in a function that returns a value.
    testsupport::TestClient& client()
    {
        auto c = std::make_unique<testsupport::TestClient>();
        EXPECT_TRUE(c->start(testsupport::testClientProgram(), display_));
        clients_.push_back(std::move(c));
        return *clients_.back();
    }

    // The value a listing call answers with, which must come queued.
    template <class T, class Start>
    T answer(Start start)
    {
        // Start is handed a context object and a completion. The completion writes to this
        // variable by reference, so copies of it made on the way still fill the same result.
        std::optional<X11Screen::Result<T>> result;
        // Declared after the result, so it is destroyed first: the context never outlives the
        // variable that the completion writes to.
        QObject context;
        start(&context, [&](X11Screen::Result<T> r) { result = std::move(r); });
        // Checked before anything is polled, so an answer given inside the call itself is caught
        // here. Only the polling that follows may let it arrive.
        EXPECT_FALSE(result.has_value()) << "the completion must come queued";
        EXPECT_TRUE(eventually([&] { return result.has_value(); }));
        if (!result || !result->hasValue()) {
            ADD_FAILURE() << "no answer: " << (result ? result->error().description().toStdString() : "");
            return {};
        }
        return std::move(*result).value();
    }

    // With true it asks for the windows on the screen only; with false it also gives minimised
    // windows and those on another desktop. When no answer comes, the failure is recorded and the
    // content returned is empty, so a later find() gives null.
    ShareableContent listing(bool onScreenOnly)
    {
        return answer<ShareableContent>(
            [&](QObject* c, auto done) { screen_->shareableContent(onScreenOnly, c, done); });
    }

    CatalogueContent catalogue()
    {
        return answer<CatalogueContent>([&](QObject* c, auto done) { screen_->catalogueContent(c, done); });
    }

    // Returns the result as it came, error included, and records no failure for an error. That
    // makes it the one to use where an error is expected, or inside eventually(), where an early
    // error should only lead to another try.
    X11Screen::Result<QImage> take(const ContentFilter& filter, ScreenshotConfiguration configuration = {})
    {
        std::optional<X11Screen::Result<QImage>> result;
        QObject context;
        screen_->screenshot(filter, configuration, &context, [&](auto r) { result = std::move(r); });
        EXPECT_FALSE(result.has_value()) << "the completion must come queued";
        EXPECT_TRUE(eventually([&] { return result.has_value(); }));
        if (!result)
            return unexpected(ScreenError{});
        return std::move(*result);
    }

    // For pictures that must succeed: an error becomes a test failure and a null image, whose size
    // then fails the caller's size check. Inside eventually() a single error already fails the
    // test, even if a later try works.
    QImage shot(const ContentFilter& filter, ScreenshotConfiguration configuration = {})
    {
        auto result = take(filter, configuration);
        if (!result) {
            ADD_FAILURE() << "no picture: " << result.error().description().toStdString();
            return {};
        }
        return std::move(result).value();
    }

    // The pointer leads into the content passed in, so that content must outlive it and stay
    // unchanged. A temporary will do only where the result is merely compared with null.
    static const ShareableWindow* find(const ShareableContent& c, quint32 id)
    {
        for (const ShareableWindow& w : c.windows)
            if (w.windowID == id)
                return &w;
        return nullptr;
    }

    // The window as listed once the window manager has put it where it stays.
    ShareableWindow listed(quint32 id, bool onScreenOnly = true)
    {
        // Each try takes a fresh listing and copies the window out, since the listing dies with
        // the try. If the window never shows up, the caller gets a default one along with the
        // recorded failure.
        ShareableWindow found;
        EXPECT_TRUE(eventually([&] {
            const ShareableContent c = listing(onScreenOnly);
            const ShareableWindow* w = find(c, id);
            if (w)
                found = *w;
            return w != nullptr;
        })) << "window "
            << id << " not listed";
        return found;
    }

    QString display_;
    linuxos::SystemClock clock_;
    // Two separate connections: the screen gets one for events and one for requests. A test
    // further down checks that no error is left queued on the request connection.
    std::unique_ptr<EventConnection> events_;
    std::unique_ptr<Connection> requests_;
    std::unique_ptr<X11Screen> screen_;
    std::vector<std::unique_ptr<testsupport::TestClient>> clients_;
};

// Counts exact matches, alpha included. qRgb() gives an alpha of 255, so qRgb(0, 0xc0, 0) matches
// opaque pixels only; a translucent colour has to be given with qRgba().
int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    // One common format with plain, not premultiplied, colours. Half-transparent red stored as
    // 0x80 alpha and 0x80 red becomes red 255 with alpha 0x80, so callers can name the colour as
    // it was meant.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            n += argb.pixel(x, y) == colour;
    return n;
}

// Where two pictures differ; empty when they are the same.
QRect difference(const QImage& a, const QImage& b)
{
    // Pictures of different sizes differ everywhere: the answer covers the larger width and height
    // of the two. A null image against a 1920x1080 one gives the full 1920x1080, so a first
    // comparison with nothing never counts as equal.
    if (a.size() != b.size())
        return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    // Both go to RGB32, so pictures of different formats can be compared. Alpha is not compared;
    // tests that care about it look at it separately.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // Grows to the bounding box of the differing pixels, which may enclose equal ones: differences
    // at (10, 10) and (20, 30) give an 11x21 rectangle at (10, 10). Without a difference it stays
    // QRect(), which callers compare against.
    QRect r;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                r |= QRect(col, row, 1, 1);
    return r;
}

// Looks at alpha only, so the colour of a fully transparent pixel does not matter. An image
// without pixels passes as well, which is why the caller checks the size too.
bool allTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

// The base state for the tests that follow: nobody else composites, so the screen holds the
// redirect itself. The menu level checked here is the layer at which the next test expects a menu,
// above the 20 of a panel and the 0 of ordinary windows.
TEST_F(X11ScreenTest, HoldsTheRedirectWithoutACompositingManager)
{
    EXPECT_TRUE(screen_->holdsRedirect());
    EXPECT_EQ(screen_->popUpMenuLevel(), 101);
    EXPECT_EQ(screen_->currentProcessID(), qint64(getpid()));
}

// One client owns a main window, a dialog, a desktop window and a menu; a second process owns only
// a panel. That separates what is told of a window from what is told of its owner, and gives one
// regular and one accessory application.
TEST_F(X11ScreenTest, ListsWindowsWithOwnersFramesAndLayers)
{
    auto& app = client();
    const quint32 main = app.open(QStringLiteral("open main 100 120 400 300 #ff0000 title=  Red window"));
    const quint32 dialog = app.open(QStringLiteral("dialog d main 160 180 200 120 #0000ff title=A dialog"));
    const quint32 desk = app.open(QStringLiteral("raw desk 0 0 1920 1080 #202020 desktop title=Desk"));
    const quint32 menu = app.open(QStringLiteral("menu m main 300 330"));
    ASSERT_TRUE(main && dialog && desk && menu);
    // A process with nothing but a panel, which does not tell its pid: X-Resource knows it.
    auto& panelApp = client();
    const quint32 panel = panelApp.open(QStringLiteral("raw panel 0 1040 1920 40 #303030 dock nopid title=Panel"));
    ASSERT_TRUE(panel);

    // The menu was opened last among the client's windows. Waiting until it is listed lets the
    // single listing below serve all the checks, whose pointers lead into that one content.
    listed(menu);
    const ShareableContent c = listing(true);
    const ShareableWindow* w = find(c, main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, QStringLiteral("  Red window")); // plain, as the window says; trimming is the engine's
    EXPECT_EQ(w->frame, QRectF(100, 120, 400, 300));
    EXPECT_EQ(w->windowLayer, 0);
    EXPECT_TRUE(w->isOnScreen);
    ASSERT_TRUE(w->owningApplication);
    EXPECT_EQ(w->owningApplication->processID, app.pid());
    EXPECT_EQ(w->owningApplication->applicationName, QStringLiteral("quillbox_test_client"));
    EXPECT_EQ(w->owningApplication->bundleIdentifier, QStringLiteral("quillbox_test_client"));

    const ShareableWindow* d = find(c, dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowLayer, 0);
    EXPECT_EQ(d->title, QStringLiteral("A dialog"));

    const ShareableWindow* m = find(c, menu);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowLayer, screen_->popUpMenuLevel());
    EXPECT_TRUE(m->isOnScreen);
    ASSERT_TRUE(m->owningApplication);
    EXPECT_EQ(m->owningApplication->processID, app.pid());
    EXPECT_TRUE(QRectF(0, 0, 1920, 1080).contains(m->frame.topLeft()));

    const ShareableWindow* p = find(c, panel);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowLayer, 20);
    ASSERT_TRUE(p->owningApplication);
    EXPECT_EQ(p->owningApplication->processID, panelApp.pid());

    // A desktop window is left out altogether, not merely counted as off screen: the listing that
    // includes off-screen windows lacks it too, and so does the catalogue below.
    EXPECT_EQ(find(c, desk), nullptr);
    EXPECT_EQ(find(listing(false), desk), nullptr);

    // One application a process, regular only with a normal window or a dialog.
    int forClient = 0;
    // Counts applications by pid. The client has three listed windows, the main one, the dialog
    // and the menu, and must still appear once.
    for (const ShareableApplication& a : c.applications)
        forClient += a.processID == app.pid();
    EXPECT_EQ(forClient, 1);
    std::optional<RunningApplication> clientApp, panelOnly;
    const CatalogueContent whole = catalogue();
    EXPECT_TRUE(find(whole.content, main) && find(whole.content, panel) && !find(whole.content, desk));
    for (const RunningApplication& a : whole.runningApplications) {
        if (a.processID == app.pid())
            clientApp = a;
        if (a.processID == panelApp.pid())
            panelOnly = a;
    }
    ASSERT_TRUE(clientApp && panelOnly);
    EXPECT_EQ(clientApp->activationPolicy, RunningApplication::ActivationPolicy::regular);
    EXPECT_EQ(panelOnly->activationPolicy, RunningApplication::ActivationPolicy::accessory);
    EXPECT_FALSE(clientApp->isHidden);
    ASSERT_TRUE(clientApp->launchDate);
    EXPECT_LE(*clientApp->launchDate, QDateTime::currentDateTimeUtc());
}

TEST_F(X11ScreenTest, TheFrontmostApplicationOwnsTheActiveWindow)
{
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("open front 200 200 300 200 #00ff00 title=Front"));
    ASSERT_TRUE(id);
    app.command(QStringLiteral("raise front"));
    // Raising goes through the window manager, so the active window changes some time after the
    // command. Only when the screen reports the client in front is the catalogue asked, which must
    // then name the same process.
    ASSERT_TRUE(eventually([&] {
        auto front = screen_->frontmostApplication();
        return front && front->processID == app.pid();
    }));
    EXPECT_EQ(catalogue().frontmostProcessID, std::optional<qint64>(app.pid()));
    // Read together, the application and its window's icon.
    ASSERT_EQ(app.command(QStringLiteral("icon front 32x32:#ff00ff00")), QStringLiteral("ok"));
    // The icon check is part of the condition, so an application that is right but still carries
    // its earlier icon leads to another try. A pixel inside the 32x32 image must be the green that
    // was just set.
    ASSERT_TRUE(eventually([&] {
        const auto both = screen_->frontmostApplicationWithIcon();
        return both && both->application.processID == app.pid() && both->icon
               && both->icon->pixmap(QSize(32, 32)).toImage().pixel(1, 1) == qRgba(0, 255, 0, 255);
    }));
}

// The window's picture has to come from its own contents, as the screen shows none of it: one half
// lies past the left edge and the other half is under another client's window.
TEST_F(X11ScreenTest, ACoveredWindowHalfOffTheScreenGivesItsOwnPixels)
{
    auto& app = client();
    const quint32 green = app.open(QStringLiteral("open g 100 200 400 300 #00c000 title=Green"));
    ASSERT_TRUE(green);
    app.command(QStringLiteral("move g -200 200"));
    // At x = -200 the 400 wide window keeps columns 0 to 199 on the screen, in rows 200 to 499.
    // The blue window spans columns 0 to 399 and rows 150 to 549, so no green pixel is left to
    // read from the screen.
    ASSERT_TRUE(eventually([&] { return listed(green).frame.x() < 0; }));
    auto& other = client();
    // Covers every part of the green window that lies on the screen.
    ASSERT_TRUE(other.open(QStringLiteral("open b 0 150 400 400 #0000c0 title=Blue")));

    const ShareableWindow w = listed(green);
    EXPECT_EQ(w.frame, QRectF(-200, 200, 400, 300));
    const ContentFilter filter = screen_->windowFilter(w);
    // The content rectangle of a window filter starts at the window's own corner, not at its place
    // on the screen. The source rectangle below is measured from there as well.
    EXPECT_EQ(filter.contentRect, QRectF(0, 0, 400, 300));
    const QImage image = shot(filter);
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(countColour(image, qRgb(0, 0xc0, 0)), 400 * 300);

    // A part of it, scaled as asked.
    ScreenshotConfiguration part;
    // 100x50 units go into 50x25 pixels, half the size each way. The window has one flat colour,
    // so scaling cannot blend in another one and the exact count still holds.
    part.sourceRect = QRectF(10, 20, 100, 50);
    part.width = 50;
    part.height = 25;
    const QImage small = shot(filter, part);
    EXPECT_EQ(small.size(), QSize(50, 25));
    EXPECT_EQ(countColour(small, qRgb(0, 0xc0, 0)), 50 * 25);
}

// The extents are left, right, top and bottom. From 200x100 at (300, 300) they take 10 + 20 off
// the width and 5 + 15 off the height, which leaves 170x80 at (310, 305). Both the listed frame
// and the picture must be cut that way.
TEST_F(X11ScreenTest, ClientSideShadowsAreCutOffAndTranslucentWindowsKeepTheirAlpha)
{
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("open t 300 300 200 100 #80ff0000 depth=32 title=Translucent"));
    ASSERT_TRUE(id);
    ASSERT_EQ(app.command(QStringLiteral("extents t 10 20 5 15")), QStringLiteral("ok"));
    ShareableWindow w;
    // The client sets the extents after the window is already listed, so the first listings may
    // still give the full 200x100. The copy kept in w is the one whose size matched.
    ASSERT_TRUE(eventually([&] {
        w = listed(id);
        return w.frame.size() == QSizeF(170, 80);
    }));
    EXPECT_EQ(w.frame.topLeft(), QPointF(310, 305));
    const QImage image = shot(screen_->windowFilter(w));
    ASSERT_EQ(image.size(), QSize(170, 80));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied: half-transparent red is 0x80 alpha and 0x80 red in memory.
    EXPECT_EQ(countColour(image, qRgba(255, 0, 0, 0x80)), 170 * 80);
}

// Covers two ways of being off the screen, minimised and moved to another desktop. Both windows
// leave the on-screen listing but stay in the full one with their size, and their picture is an
// empty one of that size instead of an error.
TEST_F(X11ScreenTest, AMinimisedWindowIsListedOffScreenAndGivesATransparentPicture)
{
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("open min 400 300 240 160 #c0c000 title=Minimised"));
    const quint32 away = app.open(QStringLiteral("open away 500 300 240 160 #00c0c0 title=Elsewhere"));
    ASSERT_TRUE(id && away);
    listed(id);
    app.command(QStringLiteral("minimize min"));
    app.command(QStringLiteral("desktop away 2"));
    // Both windows have to be off the screen in the same listing. Then the one on-screen listing
    // below can be checked without further waiting.
    ASSERT_TRUE(eventually([&] {
        const ShareableContent c = listing(false);
        const ShareableWindow* m = find(c, id);
        const ShareableWindow* a = find(c, away);
        return m && !m->isOnScreen && a && !a->isOnScreen;
    }));
    const ShareableContent onScreen = listing(true);
    EXPECT_EQ(find(onScreen, id), nullptr);
    EXPECT_EQ(find(onScreen, away), nullptr);
    const auto stacking = screen_->onScreenWindowList();
    EXPECT_EQ(std::count(stacking.begin(), stacking.end(), id), 0);

    for (quint32 window : {id, away}) {
        const ShareableWindow w = listed(window, false);
        EXPECT_EQ(w.frame.size(), QSizeF(240, 160));
        const QImage image = shot(screen_->windowFilter(w));
        EXPECT_EQ(image.size(), QSize(240, 160));
        EXPECT_TRUE(allTransparent(image)) << window;
    }
}

TEST_F(X11ScreenTest, StackingFollowsRaising)
{
    auto& app = client();
    const quint32 first = app.open(QStringLiteral("open s1 600 600 200 150 #400000 title=First"));
    const quint32 second = app.open(QStringLiteral("open s2 650 650 200 150 #004000 title=Second"));
    ASSERT_TRUE(first && second);
    // The list runs from front to back, so a smaller position means nearer to the viewer. An id
    // that is not in the list gets the list's length, which places it behind all listed windows.
    auto position = [&](quint32 id) {
        const auto list = screen_->onScreenWindowList();
        return std::find(list.begin(), list.end(), id) - list.begin();
    };
    ASSERT_TRUE(eventually([&] { return position(second) < position(first); }));
    app.command(QStringLiteral("raise s1"));
    EXPECT_TRUE(eventually([&] { return position(first) < position(second); }));
    // Menus stand in front of the window they belong to.
    const quint32 menu = app.open(QStringLiteral("menu sm s1 620 620"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(eventually([&] { return position(menu) == 0; }));
}

// Takes a picture of the display before our window exists, puts our window up, and then asks for
// the display without it. The result must equal the first picture pixel for pixel, so nothing else
// on the screen may change in between.
TEST_F(X11ScreenTest, ADisplayPictureWithoutOurProcessShowsWhatIsUnderOurWindow)
{
    auto& app = client();
    ASSERT_TRUE(app.open(QStringLiteral("open under 700 400 300 200 #00a000 title=Under")));
    ShareableContent c = listing(true);
    ASSERT_FALSE(c.displays.empty());
    const ShareableDisplay display = c.displays.front();
    const ContentFilter plain = screen_->displayFilter(display, {}, {});
    EXPECT_EQ(plain.contentRect, QRectF(0, 0, 1920, 1080));
    // The window manager draws the new window's frame focused once it has given it the focus.
    ASSERT_TRUE(eventually([&] {
        auto front = screen_->frontmostApplication();
        return front && front->processID == app.pid();
    }));
    QImage before;
    // Repeats until two pictures in a row are equal, so that the one kept is of a settled screen.
    // The first round compares with a null image, which differs in size, and so at least two
    // pictures are always taken.
    ASSERT_TRUE(eventually([&] {
        const QImage previous = before;
        before = shot(plain);
        return difference(previous, before).isEmpty();
    }));
    ASSERT_EQ(before.size(), QSize(1920, 1080));

    // Our own window over half of the client's window and over the bare background.
    SolidWidget ours(QColor(255, 0, 255));
    // Not focused, so that the window manager draws the other frames as before.
    ours.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    ours.setAttribute(Qt::WA_ShowWithoutActivating);
    ours.setWindowTitle(QStringLiteral("Ours"));
    ours.setGeometry(850, 450, 400, 300);
    ours.show();
    const quint32 ourID = quint32(ours.winId());
    // Waits until our window is really painted, 400 * 300 pixels of its colour at its place.
    // Otherwise the pictures without it could match the first one just because it had not been
    // drawn yet.
    ASSERT_TRUE(
        eventually([&] { return countColour(shot(plain).copy(850, 450, 400, 300), qRgb(255, 0, 255)) == 400 * 300; }));

    // The first listing was made before our window existed. The pointer taken next leads into this
    // content, so c must not be assigned again while it is in use.
    c = listing(true);
    const ShareableWindow* mine = find(c, ourID);
    ASSERT_TRUE(mine && mine->owningApplication);
    EXPECT_EQ(mine->owningApplication->processID, qint64(getpid()));
    const QImage without = shot(screen_->displayFilter(display, {*mine->owningApplication}, {}));
    ASSERT_EQ(without.size(), before.size());
    EXPECT_EQ(countColour(without, qRgb(255, 0, 255)), 0);
    EXPECT_EQ(difference(without, before), QRect());

    // The same through the window itself; excepting it keeps it.
    const QImage excluding = shot(screen_->displayFilterExcludingWindows(display, {*mine}));
    EXPECT_EQ(difference(excluding, before), QRect());
    // The third argument lists windows to keep although their application is left out. Our window
    // is the only one named there, and all of its pixels come back.
    const QImage excepted = shot(screen_->displayFilter(display, {*mine->owningApplication}, {*mine}));
    EXPECT_EQ(countColour(excepted, qRgb(255, 0, 255)), 400 * 300);
}

// The two windows overlap by 150x150 pixels, with the later one in front. Asking for the back one
// alone must give all its 300 * 200 pixels and no blue, so the cover may leave no trace or hole in
// it.
TEST_F(X11ScreenTest, ADisplayPictureIncludingWindowsShowsOnlyThemOnTransparent)
{
    auto& app = client();
    const quint32 back = app.open(QStringLiteral("open back 100 600 300 200 #a00000 title=Back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(app.open(QStringLiteral("open front 250 650 300 200 #0000a0 title=Front")));
    const ShareableWindow w = listed(back);
    const ShareableDisplay display = listing(true).displays.front();
    const QImage image = shot(screen_->displayFilterIncludingWindows(display, {w}));
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(countColour(image, qRgb(0xa0, 0, 0)), 300 * 200);
    EXPECT_EQ(countColour(image, qRgb(0, 0, 0xa0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);

    // As a thumbnail of a part of it.
    ScreenshotConfiguration thumb;
    // The source rectangle is in display coordinates and matches the window exactly. Scaling
    // 300x200 to 48x32 is a factor of 0.16 both ways, and with nothing transparent inside the
    // rectangle all 48 * 32 pixels keep the pure colour.
    thumb.sourceRect = QRectF(100, 600, 300, 200);
    thumb.width = 48;
    thumb.height = 32;
    const QImage small = shot(screen_->displayFilterIncludingWindows(display, {w}), thumb);
    EXPECT_EQ(small.size(), QSize(48, 32));
    EXPECT_EQ(countColour(small, qRgb(0xa0, 0, 0)), 48 * 32);
}

// An opaque window over the whole area asked for is the picture, opaque, with a window over it (a
// menu) drawn on it; where the area reaches past the windows, they are composed on transparent.
TEST_F(X11ScreenTest, ALoneOpaqueWindowOverTheAreaIsItsOwnPictureAndMoreAreComposed)
{
    auto& app = client();
    const quint32 back = app.open(QStringLiteral("open lone 100 600 300 200 #a00000 title=Lone"));
    ASSERT_TRUE(back);
    const quint32 menu = app.open(QStringLiteral("open menu 350 650 100 80 #0000a0 title=Menu"));
    ASSERT_TRUE(menu);
    const ShareableWindow w = listed(back);
    const ShareableWindow m = listed(menu);
    const ShareableDisplay display = listing(true).displays.front();
    // The areas are taken from the frames as listed, so the expected counts follow the place where
    // the window manager really put the windows.
    const QRect frame = w.frame.toRect();
    const QRect overlap = frame & m.frame.toRect();
    ASSERT_FALSE(overlap.isEmpty());
    // If the windows stand where they were asked to, the menu covers columns 350 to 399 and rows
    // 650 to 729 of the other window, which makes 50 * 80 = 4000 pixels.
    const int covered = overlap.width() * overlap.height();
    const QRect united = frame.united(m.frame.toRect());
    const int menuSize = 100 * 80;
    const struct {
        const char* name;
        std::vector<ShareableWindow> windows;
        QRect area;
        bool opaque;
        int red, blue, clear;
    } cases[] = {
        {"alone over the area", {w}, frame, true, 300 * 200, 0, 0},
        {"with the menu over it", {w, m}, frame, true, 300 * 200 - covered, covered, 0},
        {"the area past it", {w}, frame.adjusted(-10, 0, 0, 0), false, 300 * 200, 0, 10 * 200},
        {"the menu reaching past it",
         {w, m},
         united,
         false,
         300 * 200 - covered,
         menuSize,
         united.width() * united.height() - 300 * 200 - (menuSize - covered)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotConfiguration configuration;
        configuration.sourceRect = QRectF(c.area);
        const QImage image = shot(screen_->displayFilterIncludingWindows(display, c.windows), configuration);
        ASSERT_EQ(image.size(), c.area.size());
        // An opaque result must have no alpha channel at all, not just alpha values of 255. The
        // other cases need the channel for their transparent rest.
        EXPECT_EQ(!image.hasAlphaChannel(), c.opaque);
        EXPECT_EQ(countColour(image, qRgb(0xa0, 0, 0)), c.red);
        EXPECT_EQ(countColour(image, qRgb(0, 0, 0xa0)), c.blue);
        int clear = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                clear += qAlpha(image.pixel(x, y)) == 0;
        EXPECT_EQ(clear, c.clear);
    }
}

// The shared server is split into two monitors, each 960x1080. The screens must come in the same
// order as Qt's and carry the same names, while the displays of a listing are looked up by id, so
// that their order is not relied on.
TEST_F(X11ScreenTest, TwoMonitorsGiveTwoDisplaysInQtsOrder)
{
    testsupport::TwoMonitors monitors(*testsupport::sharedXServer);
    ASSERT_TRUE(monitors.ready());

    const ShareableContent c = listing(true);
    ASSERT_EQ(c.displays.size(), 2u);
    const auto screens = screen_->screens();
    ASSERT_EQ(screens.size(), 2u);
    const QList<QScreen*> qt = QGuiApplication::screens();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(screens[i].displayID) << i;
        EXPECT_EQ(screens[i].localizedName, qt[i]->name());
        const auto display = std::find_if(c.displays.begin(), c.displays.end(), [&](const ShareableDisplay& d) {
            return d.displayID == *screens[i].displayID;
        });
        ASSERT_NE(display, c.displays.end());
        EXPECT_EQ(display->frame, QRectF(qt[i]->geometry()));
        EXPECT_EQ(display->width, 960);
        EXPECT_EQ(display->height, 1080);
        EXPECT_EQ(screen_->displayPixelSize(display->displayID), QSize(960, 1080));
    }
    EXPECT_NE(*screens[0].displayID, *screens[1].displayID);
    // The identifier must be the same when asked for twice and differ between the two displays. An
    // id that belongs to no display must give no size instead of a made-up one.
    const auto uuidA = screen_->displayUUID(*screens[0].displayID);
    ASSERT_TRUE(uuidA);
    EXPECT_EQ(screen_->displayUUID(*screens[0].displayID), uuidA);
    EXPECT_NE(screen_->displayUUID(*screens[1].displayID), uuidA);
    EXPECT_FALSE(screen_->displayPixelSize(0x12345));

    // The monitor without an output: a picture of its half of the root.
    const auto b = std::find_if(c.displays.begin(), c.displays.end(), [](auto& d) { return d.frame.x() == 960; });
    ASSERT_NE(b, c.displays.end());
    // The id of a display without an output has its top bit set. It must still work like the
    // others, which the picture of this half shows.
    EXPECT_NE(b->displayID & 0x80000000u, 0u);
    EXPECT_EQ(shot(screen_->displayFilter(*b, {}, {})).size(), QSize(960, 1080));
}

// Sets one icon property after another on the same window and reads each back in two ways, through
// applicationIcon() and through the catalogue. The two must agree on whether there is an icon, on
// its size and on its pixels.
TEST_F(X11ScreenTest, IconsComeFromTheWindowsWithASizeCap)
{
    // A window the window manager leaves alone: openbox puts its own icon on managed windows whose
    // icon is broken.
    auto& app = client();
    ASSERT_TRUE(app.open(QStringLiteral("raw i 50 50 100 100 #808080 utility override title=Icons")));
    // In each case that gives an icon, the image that should be picked is the green one, so size
    // and colour together tell which was taken. Neither the first nor the largest simply wins: of
    // 16, 48 and 128 it is 48, and of 96 and 32 it is 96. 512 is still accepted and 600 is not.
    struct Case {
        const char* items;
        int expectedSide; // 0: no icon
    } cases[] = {
        {"16x16:#ff0000ff 48x48:#ff00ff00 128x128:#ffff0000", 48},
        {"96x96:#ff00ff00 32x32:#ff0000ff", 96},
        {"512x512:#ff00ff00", 512},
        {"600x600:#ff00ff00", 0}, // above the cap
        {"16 16 5 6 7", 0},       // fewer pixels than it claims
        {"0 0", 0},
        {"64x64:#ff00ff00 700 700 1", 64}, // a whole image before the broken one still counts
    };
    for (const Case& c : cases) {
        ASSERT_EQ(app.command(QStringLiteral("icon i ") + QString::fromLatin1(c.items)), QStringLiteral("ok"));
        const auto icon = screen_->applicationIcon(app.pid());
        const CatalogueContent listed = catalogue();
        const auto carried = listed.icons.find(app.pid());
        // Cases without an icon follow one with a good 512x512 image, so an icon remembered from
        // the case before would show up here as a failure.
        if (c.expectedSide == 0) {
            EXPECT_FALSE(icon) << c.items;
            EXPECT_EQ(carried, listed.icons.end()) << c.items;
            continue;
        }
        ASSERT_NE(carried, listed.icons.end()) << c.items;
        EXPECT_EQ(carried->second.size(), QSize(c.expectedSide, c.expectedSide)) << c.items;
        EXPECT_EQ(carried->second.pixel(1, 1), qRgba(0, 255, 0, 255)) << c.items;
        ASSERT_TRUE(icon) << c.items;
        const QList<QSize> sizes = icon->availableSizes();
        ASSERT_EQ(sizes.size(), 1) << c.items;
        EXPECT_EQ(sizes.front(), QSize(c.expectedSide, c.expectedSide)) << c.items;
        EXPECT_EQ(icon->pixmap(sizes.front()).toImage().pixel(1, 1), qRgba(0, 255, 0, 255)) << c.items;
    }
    EXPECT_FALSE(screen_->applicationIcon(999999));
}

// The client's window is matched to a desktop entry by its class, RawWindow. Name and identifier
// must then come from the entry, in place of the program's own name that the earlier listing test
// expects. The translated name for another language must not be taken.
TEST_F(X11ScreenTest, ApplicationsAreNamedAndIconedByTheirDesktopEntry)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("applications"));
    QFile entry(home.path() + QStringLiteral("/applications/org.example.Painter.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Painter\nName[xx]=Not ours\n"
                "StartupWMClass=RawWindow\nExec=painter\nIcon=quillbox-test-painter\n");
    entry.close();
    // Where a user's own icons go; the theme's folders come from the system's hicolor index.
    const QString iconFolder = home.path() + QStringLiteral("/icons/hicolor/48x48/apps");
    ASSERT_TRUE(QDir().mkpath(iconFolder));
    QImage painted(48, 48, QImage::Format_ARGB32);
    painted.fill(QColor(0x12, 0xab, 0x34));
    ASSERT_TRUE(painted.save(iconFolder + QStringLiteral("/quillbox-test-painter.png")));
    // Kept so that the variable can be put back for the tests that run later in this process.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    // The data folder has to be set and the entry written and closed before this screen is made,
    // since the one from SetUp() was built without them.
    screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_); // a fresh scan

    // A window the window manager leaves alone: openbox gives the windows it manages an icon of its own.
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("raw named 50 50 100 100 #808080 utility override title=Named"));
    ASSERT_TRUE(id);
    const ShareableWindow w = listed(id);
    const CatalogueContent whole = catalogue();
    // Put back once the window and the catalogue have been read, and before the checks below,
    // since a failing ASSERT returns from the test at once.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    ASSERT_TRUE(w.owningApplication);
    EXPECT_EQ(w.owningApplication->applicationName, QStringLiteral("Painter"));
    EXPECT_EQ(w.owningApplication->bundleIdentifier, QStringLiteral("org.example.Painter"));
    // Its windows publish no icon of their own, so the entry's icon stands for the application.
    const auto icon = whole.icons.find(app.pid());
    ASSERT_NE(icon, whole.icons.end());
    EXPECT_EQ(icon->second.size(), QSize(48, 48));
    // A pixel in the middle of the 48x48 image shows that it is the file painted above, and not
    // some default icon of the same size.
    EXPECT_EQ(icon->second.pixel(24, 24), qRgb(0x12, 0xab, 0x34));
}

// The same window gets its title in three property types in turn. The bytes above ASCII mean
// something else in each, so the type must choose the decoding.
TEST_F(X11ScreenTest, OlderClientsTitlesAreReadInTheEncodingOfTheirType)
{
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("raw legacy 40 40 160 90 #808080 normal title=Placeholder"));
    ASSERT_TRUE(id);
    listed(id, false);
    const struct {
        const char* type;
        QByteArray bytes;
        QString title;
    } cases[] = {
        // As xterm writes a title that Latin-1 cannot hold: Cyrillic, the euro sign, then Latin-1 again.
        {"COMPOUND_TEXT",
         QByteArray("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \x1b-b\xa4"
                    "5 caf\x1b-A\xe9"),
         QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac5 caf\u00e9")},
        {"STRING", QByteArray("caf\xe9 se\xf1or"), QStringLiteral("caf\u00e9 se\u00f1or")},
        {"UTF8_STRING", QByteArray("\xce\xa9mega"), QStringLiteral("\u03a9mega")},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(
            app.command(QStringLiteral("name legacy %1 %2").arg(QLatin1String(c.type), QLatin1String(c.bytes.toHex()))),
            QStringLiteral("ok"));
        const ShareableContent content = listing(false);
        const ShareableWindow* w = find(content, id);
        ASSERT_NE(w, nullptr) << c.type;
        EXPECT_EQ(w->title, c.title) << c.type;
    }
}

// A picture that cannot be had must end in an error and not in a blank image. The failed request
// must also leave nothing behind on the connection it was made on.
TEST_F(X11ScreenTest, AShownWindowWhosePixmapCannotBeNamedFailsAndLeavesNoErrorOnTheRequestConnection)
{
    // Mapped but InputOnly: Composite refuses to name its pixmap although the window is shown, and
    // though this screen holds the redirect.
    auto other = Connection::open(display_.toLatin1());
    ASSERT_TRUE(other);
    const xcb_window_t id = xcb_generate_id(other->get());
    const uint32_t overrideRedirect = 1;
    // An input-only window must have depth 0 and no border, or the server refuses to create it.
    // Override-redirect keeps the window manager from taking it into a frame, so it stays a child
    // of the root.
    xcb_create_window(other->get(), 0, id, other->root(), 10, 10, 50, 40, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(other->get(), id);
    // Waits until the server has carried out the requests. The screen talks over other
    // connections, and the server keeps no order between connections, so without this the picture
    // might be asked for before the window exists.
    other->sync();

    ASSERT_TRUE(screen_->holdsRedirect());
    // Filled in by hand instead of taken from a listing: the id and the frame are all this test
    // provides for the filter.
    ShareableWindow w;
    w.windowID = id;
    w.frame = QRectF(10, 10, 50, 40);
    const auto image = take(screen_->windowFilter(w));
    ASSERT_FALSE(image.hasValue()) << "a blank picture of a shown window";
    EXPECT_EQ(image.error(), screenError(ScreenError::Kind::unreadable));
    // Nobody reads events on the request connection: an error queued there stays for its life.
    Reply<xcb_generic_event_t> left(xcb_poll_for_event(requests_->get()));
    EXPECT_EQ(left, nullptr) << "error "
                             << (left ? int(reinterpret_cast<xcb_generic_error_t*>(left.get())->error_code) : 0)
                             << " left behind";
}

// X places a window by the outer corner of its border, but the size it keeps leaves the border
// out. The frame expected here has 2 pixels on each side: 100x60 at (600, 400) is listed as 104x64
// at (598, 398), and the border makes up 104 * 64 - 100 * 60 = 656 pixels of the picture.
TEST_F(X11ScreenTest, AnOverrideRedirectWindowsBorderIsPartOfItsFrameAndPicture)
{
    auto& app = client();
    const quint32 menu = app.open(QStringLiteral("raw m 600 400 100 60 #20c020 popup_menu override border=2:#c00000"));
    ASSERT_TRUE(menu);
    const ShareableWindow w = listed(menu);
    EXPECT_EQ(w.frame, QRectF(598, 398, 104, 64));
    const QImage image = shot(screen_->windowFilter(w));
    ASSERT_EQ(image.size(), QSize(104, 64));
    EXPECT_EQ(countColour(image, qRgb(0x20, 0xc0, 0x20)), 100 * 60);
    EXPECT_EQ(countColour(image, qRgb(0xc0, 0, 0)), 104 * 64 - 100 * 60);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xc0, 0, 0));
    EXPECT_EQ(image.pixel(103, 63), qRgb(0xc0, 0, 0));

    // Composed among other windows, it stands where it is listed.
    const ShareableDisplay display = listing(true).displays.front();
    const QImage composed = shot(screen_->displayFilterIncludingWindows(display, {w}));
    EXPECT_EQ(difference(composed.copy(598, 398, 104, 64), image), QRect());
    // The pixel diagonally outside the corner of the border: it is still transparent, so the
    // window was not drawn too far up or to the left.
    EXPECT_EQ(qAlpha(composed.pixel(597, 397)), 0);
}

// One screen object, made while a compositing manager runs, for the whole run while it stops, starts
// again and stops again.
TEST_F(X11ScreenTest, TheRedirectFollowsTheCompositingManagerAndEveryPictureHoldsItsWindow)
{
    ASSERT_TRUE(testsupport::Xcompmgr::installed()) << "xcompmgr is missing: scripts/install-deps installs it";
    // Let go before the manager starts, so that the screen under test is made with the manager
    // already running. Assigning a new one directly would build it while the old one still
    // existed.
    screen_.reset();
    testsupport::Xcompmgr compositor;
    ASSERT_TRUE(compositor.start());
    screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_);
    // xcompmgr may own its selection a moment before it has redirected the windows.
    EXPECT_TRUE(eventually([&] { return !screen_->holdsRedirect(); }));

    auto& app = client();
    const quint32 under = app.open(QStringLiteral("open under 300 300 400 300 #c08000 title=Under"));
    ASSERT_TRUE(under);
    // Covers a part of it.
    ASSERT_TRUE(app.open(QStringLiteral("open over 350 350 200 150 #0040c0 title=Over")));
    const quint32 menu = app.open(QStringLiteral("raw m 800 300 120 80 #20c020 popup_menu override border=3:#c00000"));
    ASSERT_TRUE(menu);
    const ShareableWindow windows[] = {listed(under), listed(menu)};
    // One window is partly covered and the other has a border, so a picture read from the screen,
    // or one without the border, fails the counts. The border of 3 gives 126 * 86 - 120 * 80 =
    // 1236 pixels. It uses take(), so that an error during a change of manager means another try
    // and not a failed test.
    auto picturesHoldTheirWindows = [&] {
        const auto covered = take(screen_->windowFilter(windows[0]));
        const auto bordered = take(screen_->windowFilter(windows[1]));
        return covered && countColour(*covered, qRgb(0xc0, 0x80, 0)) == 400 * 300 && bordered
               && countColour(*bordered, qRgb(0x20, 0xc0, 0x20)) == 120 * 80
               && countColour(*bordered, qRgb(0xc0, 0, 0)) == 126 * 86 - 120 * 80;
    };
    EXPECT_TRUE(eventually(picturesHoldTheirWindows)) << "under xcompmgr";

    // Two stops with one start between them. The screen must take the redirect back each time and
    // give it up in between, with the same window values still giving full pictures in each state.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(compositor.stop()) << round;
        EXPECT_TRUE(eventually([&] { return screen_->holdsRedirect(); })) << round;
        EXPECT_TRUE(eventually(picturesHoldTheirWindows)) << "after xcompmgr stopped, round " << round;
        if (round == 2)
            break;
        ASSERT_TRUE(compositor.start()) << round;
        EXPECT_TRUE(eventually([&] { return !screen_->holdsRedirect(); })) << round;
        EXPECT_TRUE(eventually(picturesHoldTheirWindows)) << "under xcompmgr again, round " << round;
    }
}

// A client that claims the compositing manager's selection, as a manager that has just started:
// until it redirects the windows ours stays, and a covered window gives its own pixels. Once it has
// redirected them and let them go again, as a compositing manager does for a full-screen window it
// leaves unredirected, no window's pixmap can be named: a shown window on top is what the screen
// shows of it; one that another covers fails, never blank.
TEST_F(X11ScreenTest, WhileNothingRedirectsAWindowOnTopIsReadFromTheScreenAndACoveredOneFails)
{
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("open plain 300 300 200 100 #c08000 title=Plain"));
    ASSERT_TRUE(id);
    const ShareableWindow w = listed(id);
    const ShareableDisplay display = listing(true).displays.front();
    const quint32 cover = app.open(QStringLiteral("open cover 250 250 100 100 #0040c0 title=Cover"));
    ASSERT_TRUE(cover);
    listed(cover);
    {
        testsupport::SelectionOnlyCompositor claim;
        // A screen made now finds the manager running, and redirects the windows itself all the same.
        screen_.reset();
        screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_);
        EXPECT_TRUE(screen_->holdsRedirect());
        EXPECT_TRUE(eventually([&] {
            const auto covered = take(screen_->windowFilter(w));
            return covered && countColour(*covered, qRgb(0xc0, 0x80, 0)) == 200 * 100;
        })) << "a covered window before the manager redirected anything";
        // The cover must go while windows are still redirected. After letting go, the screen is
        // the only source left, and it shows the whole window only if nothing lies over it.
        ASSERT_EQ(app.command(QStringLiteral("close cover")), QStringLiteral("ok"));

        claim.redirect();
        ASSERT_TRUE(eventually([&] { return !screen_->holdsRedirect(); }));
        claim.letGo();
        // The window filter and the display filter with that single window must both fall back to
        // the screen. The kind is printed to tell which of them failed.
        for (const ContentFilter& filter :
             {screen_->windowFilter(w), screen_->displayFilterIncludingWindows(display, {w})}) {
            const auto image = take(filter);
            ASSERT_TRUE(image.hasValue()) << int(filter.kind) << ": " << image.error().description().toStdString();
            EXPECT_EQ(countColour(*image, qRgb(0xc0, 0x80, 0)), 200 * 100) << int(filter.kind);
        }
        auto& other = client();
        ASSERT_TRUE(other.open(QStringLiteral("open over 450 350 200 100 #0040c0 title=Over")));
        // The new window covers the corner of ours, 50x50 pixels from (450, 350), once it is
        // mapped. Until then a full picture may still come, so this waits for the error and
        // accepts no other one.
        ASSERT_TRUE(eventually([&] {
            const auto image = take(screen_->windowFilter(w));
            return !image && image.error() == screenError(ScreenError::Kind::unreadable);
        })) << "a covered window without a pixmap came out blank or half covered";
        const auto image = take(screen_->displayFilterIncludingWindows(display, {w}));
        ASSERT_FALSE(image.hasValue());
        EXPECT_EQ(image.error(), screenError(ScreenError::Kind::unreadable));
    }
    // The claim ended with the block above, so the screen must redirect the windows again by
    // itself. The other client's window still covers a corner, and the full count shows that the
    // pixels come from the window once more.
    ASSERT_TRUE(eventually([&] { return screen_->holdsRedirect(); }));
    EXPECT_TRUE(eventually([&] {
        const auto image = take(screen_->windowFilter(w));
        return image && countColour(*image, qRgb(0xc0, 0x80, 0)) == 200 * 100;
    }));
}

namespace {

// Whether every pixel in `area` is fully opaque as the bytes stand: an RGB32 picture must hold 0xff
// in its spare byte too, or drawing it onto a picture with alpha (mark-up, crops, thumbnails) makes
// it see-through. QImage::pixel() would hide that byte.
bool opaqueInMemory(const QImage& image, QRect area)
{
    // Cut to the image first, so that the rows can be read directly without leaving it. An area
    // with nothing left counts as a failure, otherwise a null image would pass without a single
    // pixel having been looked at.
    area &= image.rect();
    if (area.isEmpty())
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Rows are read as 32 bits a pixel, so the picture must have a 32-bit format with the
        // alpha or spare byte on top.
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.format() == QImage::Format_RGB32 ? (row[x] >> 24) != 0xff : qAlpha(row[x]) != 0xff)
                return false;
    }
    return true;
}

} // namespace

TEST_F(X11ScreenTest, EveryPictureOfAnXtermIsOpaqueHoweverItIsTaken)
{
    // xterm draws with a zero spare byte, as X keeps it.
    QProcess xterm;
    // The terminal runs cat, which waits for input, so the window stays open and keeps its
    // contents until it is killed at the end.
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-display"), display_, QStringLiteral("-title"), QStringLiteral("Spare byte"),
                 QStringLiteral("-geometry"), QStringLiteral("60x15+300+200"), QStringLiteral("-bg"),
                 QStringLiteral("#3a6ea5"), QStringLiteral("-fg"), QStringLiteral("white"), QStringLiteral("-e"),
                 QStringLiteral("cat")});
    ASSERT_TRUE(xterm.waitForStarted());
    ShareableWindow term;
    // Searches by title, because the window belongs to a program that reports no id to the test.
    // The width check passes over a window that has not yet grown to its real size, and the longer
    // limit allows for the program's start.
    ASSERT_TRUE(eventually(
        [&] {
            for (const ShareableWindow& w : listing(true).windows)
                if (w.title == QStringLiteral("Spare byte") && w.frame.width() > 100)
                    term = w;
            return term.windowID != 0;
        },
        10000));
    // Our window over a part of it, so that the display without us is composed from its pixmap.
    SolidWidget ours(QColor(255, 0, 255));
    ours.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    ours.setAttribute(Qt::WA_ShowWithoutActivating);
    // Starts 40 pixels in from the terminal's left and top edges and reaches 80 past its right and
    // bottom ones. A strip of the terminal stays in view while the rest is hidden.
    ours.setGeometry(term.frame.toRect().adjusted(40, 40, 80, 80));
    ours.show();
    const ShareableDisplay display = listing(true).displays.front();
    ShareableWindow mine;
    // Waits for the owner as well as for the window, because one of the cases below leaves out our
    // process and needs the application for its filter.
    ASSERT_TRUE(eventually([&] {
        const ShareableContent c = listing(true);
        const ShareableWindow* w = find(c, quint32(ours.winId()));
        if (w)
            mine = *w;
        return w && w->owningApplication;
    }));
    const QRect onScreen = term.frame.toRect();
    ScreenshotConfiguration corner; // small enough to travel without shared memory
    corner.sourceRect = QRectF(0, 0, 40, 30);

    const struct {
        const char* name;
        ContentFilter filter;
        ScreenshotConfiguration configuration;
        // For the terminal alone only its own rectangle is checked, since the rest of that picture
        // is transparent. In the other display cases the whole picture has to be opaque.
        QRect area; // where the xterm is in the picture
    } cases[] = {
        {"the window", screen_->windowFilter(term), {}, QRect(QPoint(0, 0), onScreen.size())},
        {"a corner of the window", screen_->windowFilter(term), corner, QRect(0, 0, 40, 30)},
        {"the display", screen_->displayFilter(display, {}, {}), {}, QRect(0, 0, 1920, 1080)},
        {"the display without our process",
         screen_->displayFilter(display, {*mine.owningApplication}, {}),
         {},
         QRect(0, 0, 1920, 1080)},
        {"the display without our window",
         screen_->displayFilterExcludingWindows(display, {mine}),
         {},
         QRect(0, 0, 1920, 1080)},
        {"the display with the xterm alone", screen_->displayFilterIncludingWindows(display, {term}), {}, onScreen},
    };
    for (const auto& c : cases) {
        const QImage image = shot(c.filter, c.configuration);
        EXPECT_TRUE(opaqueInMemory(image, c.area)) << c.name;
    }
    xterm.kill();
    xterm.waitForFinished();
}

// Uses the screen as the reference: the window's picture may be transparent only where the window
// under it shows through, and elsewhere it must equal what is shown. The window under it is larger
// on all sides and has a flat colour, so it can be recognised.
TEST_F(X11ScreenTest, AShapedWindowIsTransparentOutsideItsShapeAndAsShownInside)
{
    // xeyes shapes its window to the two eyes; another client's window lies under it.
    auto& app = client();
    ASSERT_TRUE(app.open(QStringLiteral("open under 250 250 300 200 #c03030 title=Under")));
    QProcess xeyes;
    xeyes.start(QStringLiteral("xeyes"),
                {QStringLiteral("-display"), display_, QStringLiteral("-geometry"), QStringLiteral("150x100+300+300")});
    ASSERT_TRUE(xeyes.waitForStarted());
    ShareableWindow eyes;
    ASSERT_TRUE(eventually(
        [&] {
            for (const ShareableWindow& w : listing(true).windows)
                if (w.title == QStringLiteral("xeyes"))
                    eyes = w;
            return eyes.windowID != 0;
        },
        10000));
    const QRect onScreen = eyes.frame.toRect();
    const ShareableDisplay display = listing(true).displays.front();
    const ContentFilter whole = screen_->displayFilter(display, {}, {});
    // Drawn: both its colours are on the screen.
    ASSERT_TRUE(eventually([&] {
        const QImage s = shot(whole).copy(onScreen);
        return countColour(s, qRgb(0, 0, 0)) > 0 && countColour(s, qRgb(255, 255, 255)) > 0;
    }));
    const QImage screen = shot(whole).copy(onScreen).convertToFormat(QImage::Format_RGB32);
    const QImage image = shot(screen_->windowFilter(eyes));
    ASSERT_EQ(image.size(), onScreen.size());
    // Where the picture is transparent the screen shows the window under it; elsewhere the two agree.
    int transparent = 0, wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0) {
                ++transparent;
                wrong += screen.pixel(x, y) != qRgb(0xc0, 0x30, 0x30);
            } else {
                wrong += qAlpha(p) != 255 || (p | 0xff000000u) != screen.pixel(x, y);
            }
        }
    EXPECT_GT(transparent, image.width() * image.height() / 10);
    EXPECT_EQ(wrong, 0);
    // Alone on transparent, as a part of a display, it keeps its shape.
    const QImage alone = shot(screen_->displayFilterIncludingWindows(display, {eyes}));
    EXPECT_EQ(qAlpha(alone.pixel(onScreen.topLeft())), 0);
    EXPECT_EQ(qAlpha(alone.pixel(onScreen.x() + onScreen.width() / 4, onScreen.center().y())), 255)
        << "in the left eye";
    // Also when it covers the whole area asked for.
    ScreenshotConfiguration exactly;
    // The area equals the frame, as in the earlier test where a lone opaque window is returned
    // without alpha. A shaped window must not be treated that way, or its corners would come out
    // filled.
    exactly.sourceRect = QRectF(onScreen);
    const QImage over = shot(screen_->displayFilterIncludingWindows(display, {eyes}), exactly);
    ASSERT_EQ(over.size(), onScreen.size());
    EXPECT_EQ(qAlpha(over.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(over.pixel(onScreen.width() / 4, onScreen.height() / 2)), 255) << "in the left eye";
    xeyes.kill();
    xeyes.waitForFinished();
}

TEST_F(X11ScreenTest, AFullScreenWindowThatPicomLeavesUnredirectedIsReadFromTheScreen)
{
    if (!testsupport::Picom::installed())
        GTEST_SKIP() << "picom is missing: scripts/install-deps installs it";
    auto& app = client();
    const quint32 id = app.open(QStringLiteral("open full 200 200 400 300 #2080c0 title=Full"));
    ASSERT_TRUE(id);
    listed(id);
    // Running and redirecting before the window goes full screen, as a manager started with the session.
    testsupport::Picom picom({QStringLiteral("--unredir-if-possible")});
    ASSERT_TRUE(picom.start());
    ASSERT_TRUE(eventually([&] { return !screen_->holdsRedirect(); }, 20000)) << "picom did not redirect the windows";
    // The message follows the window manager specification: 1 adds the state, the 0 after the atom
    // says that there is no second state, and the next 1 marks the request as coming from an
    // application.
    testsupport::askWindowManager(*requests_, id, "_NET_WM_STATE",
                                  {1, requests_->atom("_NET_WM_STATE_FULLSCREEN"), 0, 1, 0});
    ShareableWindow w;
    ASSERT_TRUE(eventually([&] {
        w = listed(id);
        return w.frame == QRectF(0, 0, 1920, 1080);
    }));
    // Once picom has let go of the window, its pixmap can no longer be named.
    xcb_connection_t* c = requests_->get();
    // Tries out directly whether the window still has a pixmap, independent of the screen under
    // test. A checked request is used so that the refusal is returned here and does not end up in
    // the event queue.
    const auto unredirected = [&] {
        xcb_window_t top = id;
        // Climbs from the client's window to the one just below the root, which is the window
        // manager's frame when there is one. Redirection applies to the root's children, so that
        // is the window to ask about. The limit keeps the climb finite.
        for (int up = 0; up < 8; ++up) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
            if (!tree || tree->parent == requests_->root())
                break;
            top = tree->parent;
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (requests_->checkFailed(xcb_composite_name_window_pixmap_checked(c, top, pixmap)))
            return true;
        // The name was granted, so the pixmap has to be freed again; without this each further try
        // would leave one more on the server.
        xcb_free_pixmap(c, pixmap);
        return false;
    };
    ASSERT_TRUE(eventually(unredirected, 10000)) << "picom kept the full-screen window redirected";
    // The window draws itself again on the screen once it is let go.
    QString failure;
    EXPECT_TRUE(eventually([&] {
        const auto image = take(screen_->windowFilter(w));
        failure = image ? QStringLiteral("%1 pixels of its colour").arg(countColour(*image, qRgb(0x20, 0x80, 0xc0)))
                        : image.error().description();
        return image && countColour(*image, qRgb(0x20, 0x80, 0xc0)) == 1920 * 1080;
    })) << failure.toStdString();
}
