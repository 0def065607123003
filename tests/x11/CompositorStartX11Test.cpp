/*
 * Checks that pictures of windows stay right while a compositor, picom, starts up and takes over.
 * Three foreign programs are brought to rest and the screen is read once as the reference; then
 * windows of ours are laid over them, and in each round picom is started and the pictures are
 * compared with that reference after a different delay. The screen and engine under test work on
 * two X connections, while a third reads the root window, so the reference does not come from the
 * code being tested. Each round ends by stopping picom and bringing the windows back to the state
 * the next round starts from.
 */
#include "capture/CaptureEngine.h"
#include "e2e/ForeignClients.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/X11Screen.h"
#include "support/BuildPaths.h"
#include "x11support/Compositors.h"
#include "x11support/SharedXServer.h"
#include "x11support/X11Helpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace platform;
using namespace platform::x11;

namespace {

using testsupport::eventually;

// The screen as any client reads it.
QImage rootPicture(Connection& x)
{
    // The root window's full size, so that a window's frame can be cut out of the result in screen
    // coordinates without any shift.
    const xcb_screen_t* s = x.screen();
    return testsupport::rootPicture(x, QRect(0, 0, s->width_in_pixels, s->height_in_pixels));
}

// Compares colours only: the conversion to RGB32 drops alpha, in which a window's picture and the
// screen may differ. A null picture never counts as the same, not even as another null one, so a
// failed reading cannot pass for a match.
bool same(const QImage& a, const QImage& b)
{
    return !a.isNull() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Three programs that are not ours side by side, each partly under a window of ours; the terminal is
// the front window.
class CompositorStart : public ::testing::Test {
protected:
    // Skipping returns from here at once and the test's body does not run, so the members may stay
    // empty in that case.
    void SetUp() override
    {
        if (!testsupport::Picom::installed())
            GTEST_SKIP() << "picom is missing: scripts/install-deps installs it";
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        events_ = EventConnection::open();
        requests_ = Connection::open();
        reader_ = Connection::open();
        ASSERT_TRUE(events_ && requests_ && reader_);
        screen_ = std::make_unique<X11Screen>(*events_, *requests_, clock_);
        engine_ = std::make_unique<capture::CaptureEngine>(*screen_);
    }

    // Turns the callback into a plain return value by running events until it has come. An error
    // gives empty content, so a caller that polls finds no window and tries again.
    ShareableContent listing()
    {
        std::optional<Screen::Result<ShareableContent>> result;
        // The callback writes to result by reference and so must not run after this function is
        // left. The context is declared after result and is therefore destroyed first.
        QObject context;
        screen_->shareableContent(true, &context, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(eventually([&] { return result.has_value(); }));
        return result && result->hasValue() ? std::move(*result).value() : ShareableContent{};
    }

    // The first window whose title begins this way, copied out of a fresh listing. Each call asks
    // the screen again, so frames and titles are as they are now. The beginning is enough because
    // a program may put more after it, such as a file name.
    std::optional<ShareableWindow> window(const QString& titleStart)
    {
        for (const ShareableWindow& w : listing().windows)
            if (w.title.startsWith(titleStart))
                return w;
        return std::nullopt;
    }

    // Waits for one screenshot in the same manner as listing(), but hands an error on to the
    // caller. If no answer comes in time, the expectation has already failed the test and the
    // default error only fills the return value.
    Screen::Result<QImage> take(const ContentFilter& filter)
    {
        std::optional<Screen::Result<QImage>> result;
        QObject context;
        screen_->screenshot(filter, {}, &context, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(eventually([&] { return result.has_value(); }));
        return result ? std::move(*result) : unexpected(ScreenError{});
    }

    // Goes through the engine, which picks the front window itself, whereas take() is told which
    // window to picture.
    capture::CaptureResult<capture::CapturedFrame> frontShot()
    {
        std::optional<capture::CaptureResult<capture::CapturedFrame>> result;
        engine_->captureFrontWindow(std::nullopt, {}, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(eventually([&] { return result.has_value(); }, 10000));
        return result ? std::move(*result) : unexpected(capture::CaptureError(capture::CaptureFailure::missingSource));
    }

    // Members are destroyed from the last to the first: the engine goes before the screen it uses,
    // and the screen before its connections and clock. Keep this order when adding to them.
    linuxos::SystemClock clock_;
    std::unique_ptr<EventConnection> events_;
    std::unique_ptr<Connection> requests_;
    std::unique_ptr<Connection> reader_;
    std::unique_ptr<X11Screen> screen_;
    std::unique_ptr<capture::CaptureEngine> engine_;
};

} // namespace

// picom takes its selection well before it redirects the windows; pictures taken in between are the
// screen, however soon after the selection changed hands.
TEST_F(CompositorStart, PicturesTakenWhilePicomStartsAreTheScreen)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // GTK's text cursor kept still, and its animations off.
    QDir().mkpath(home.filePath(QStringLiteral("gtk-3.0")));
    QFile ini(home.filePath(QStringLiteral("gtk-3.0/settings.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Later pictures are compared with one fixed picture of the screen, so a program that repaints
    // by itself would look like a failure.
    ini.write("[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n");
    ini.close();
    QImage stripes(300, 200, QImage::Format_RGB32);
    // A board of squares ten pixels wide, on which a shifted or blank part shows. At (5, 5) the
    // sum is 0 and the colour blue; at (15, 5) it is 1 and the colour red.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 10 + y / 10) % 2 ? qRgb(200, 40, 40) : qRgb(30, 90, 200));
    const QString image = home.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(image));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points GTK at the settings written above instead of those of whoever runs the test.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());

    testsupport::ForeignClient gtk(environment, QStringLiteral("/usr/bin/python3"),
                                   {testsupport::sourcePath(u"/tests/e2e/toolkit_window.py"), QStringLiteral("gtk3"),
                                    QStringLiteral("GTK window")});
    testsupport::ForeignClient viewer(environment, QStringLiteral("display"),
                                      {QStringLiteral("-geometry"), QStringLiteral("+1300+100"), image});
    // Its title changes once its text has been written: from then on it stays as it is.
    testsupport::ForeignClient terminal(
        environment, QStringLiteral("xterm"),
        {QStringLiteral("-geometry"), QStringLiteral("60x16+60+100"), QStringLiteral("-title"),
         QStringLiteral("Starting"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf 'A terminal that is not ours\n\033]2;Terminal\007'; exec cat")});
    ASSERT_TRUE(gtk.started() && viewer.started() && terminal.started());
    std::optional<ShareableWindow> gtkWindow, viewerWindow, terminalWindow;
    ASSERT_TRUE(eventually(
        [&] {
            gtkWindow = window(QStringLiteral("GTK window"));
            viewerWindow = window(QStringLiteral("ImageMagick"));
            terminalWindow = window(QStringLiteral("Terminal"));
            return gtkWindow && viewerWindow && terminalWindow;
        },
        20000))
        << "a program's window did not appear";
    // The leading 2 says, by the window manager conventions, that the request comes from a pager
    // or a similar tool acting for the user. It is only a request, so the loop below waits until
    // the terminal really is in front.
    testsupport::askWindowManager(*reader_, terminalWindow->windowID, "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0});

    // The screen once every program has drawn itself and the terminal is in front.
    QImage screen;
    std::vector<ShareableWindow> windows;
    ASSERT_TRUE(eventually(
        [&] {
            const auto front = screen_->frontmostApplication();
            // Filled anew in each attempt and in a fixed order: windows[0] is the terminal, which
            // the checks of the front window rely on.
            windows.clear();
            for (const QString& title :
                 {QStringLiteral("Terminal"), QStringLiteral("GTK window"), QStringLiteral("ImageMagick")})
                if (auto w = window(title))
                    windows.push_back(*w);
            // The count is checked first, because windows[0] exists only if the windows were
            // found.
            if (windows.size() != 3 || !front || !windows[0].owningApplication
                || front->processID != windows[0].owningApplication->processID)
                return false;
            const QImage before = rootPicture(*reader_);
            for (const ShareableWindow& w : windows) {
                const auto picture = take(screen_->windowFilter(w));
                if (!picture || !same(*picture, before.copy(w.frame.toRect())))
                    return false;
            }
            // Still means two attempts in a row saw the same screen. In the first one screen is
            // null and same() says no, so it takes at least two. The attempt that succeeds leaves
            // its picture in screen, the reference for the rest of the test.
            const bool still = same(before, screen);
            screen = before;
            return still;
        },
        20000))
        << "the programs did not settle";
    // The window manager places each where it overlaps no other.
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t j = i + 1; j < windows.size(); ++j)
            ASSERT_FALSE(windows[i].frame.intersects(windows[j].frame))
                << windows[i].title.toStdString() << " and " << windows[j].title.toStdString();

    // A window of ours over a part of each.
    std::vector<std::unique_ptr<testsupport::SolidWidget>> ours;
    // Cutting a window out of the reference works only because no two of the programs overlap. Our
    // windows come after that reading, so they are not in it.
    for (const ShareableWindow& w : windows) {
        auto widget = std::make_unique<testsupport::SolidWidget>(QColor(0xf0, 0x10, 0xd0), true);
        // Our windows must not take the focus, or the terminal would no longer be the front window
        // that frontShot() is expected to find.
        widget->setWindowFlags(widget->windowFlags() | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        // Starts at the middle of the program's window. In one of 300 by 200 the centre is (149,
        // 99), so ours hides x from 149 to 228 and y from 99 to 158.
        widget->setGeometry(QRect(w.frame.toRect().center(), QSize(80, 60)));
        widget->show();
        ours.push_back(std::move(widget));
    }
    // Looks at one pixel in the middle of each of our windows, read from the root, to know that
    // they really are on the screen and not merely asked for.
    const auto oursShown = [&] {
        const QImage now = rootPicture(*reader_);
        for (const auto& widget : ours)
            if (now.pixel(widget->geometry().center()) != qRgb(0xf0, 0x10, 0xd0))
                return false;
        return true;
    };
    ASSERT_TRUE(eventually(oursShown)) << "our windows are not shown";
    // Holds when each program's picture equals the reference, including the part now hidden by our
    // window. A picture copied from the visible screen would show our colour there and fail.
    const auto picturesAreTheScreen = [&] {
        for (const ShareableWindow& w : windows) {
            const auto picture = take(screen_->windowFilter(w));
            if (!picture || !same(*picture, screen.copy(w.frame.toRect())))
                return false;
        }
        return true;
    };

    // The delays spread the pictures over picom's start, from the moment it has the selection to
    // well after. Each round starts a picom of its own.
    for (const int after : {0, 20, 50, 100, 200}) {
        SCOPED_TRACE(testing::Message() << after << " ms after picom took the selection");
        testsupport::Picom picom;
        ASSERT_TRUE(picom.start());
        if (after > 0)
            QTest::qWait(after);
        // Each picture gets a single try here, with no waiting for it to come right: one wrong
        // picture during the start is the very thing to be caught.
        for (const ShareableWindow& w : windows) {
            const auto picture = take(screen_->windowFilter(w));
            ASSERT_TRUE(picture.hasValue())
                << w.title.toStdString() << ": " << picture.error().description().toStdString();
            EXPECT_TRUE(same(*picture, screen.copy(w.frame.toRect()))) << w.title.toStdString();
        }
        const auto front = frontShot();
        ASSERT_TRUE(front.hasValue()) << "front window: " << front.error().description().toStdString();
        // Ours lie on top but are not the front window, so the engine has to choose the terminal
        // beneath them.
        EXPECT_EQ(front->source.title, QStringLiteral("Terminal"));
        EXPECT_TRUE(same(front->image, screen.copy(windows[0].frame.toRect()))) << "front window";

        // Once it has gone the redirect is ours again. A window that went without a redirect for a
        // moment lost what ours covered: shown again, each program draws that part anew.
        ASSERT_TRUE(picom.stop());
        // Must come before the windows are shown again: from here on the content our windows cover
        // is kept once more.
        ASSERT_TRUE(eventually([&] { return screen_->holdsRedirect(); }));
        for (const auto& widget : ours)
            widget->hide();
        // Tried again for up to ten seconds, since the programs redraw at their own pace. Only
        // when they match the reference may our windows cover them, or the next round would start
        // from damaged pictures and blame picom's start for it.
        ASSERT_TRUE(eventually(picturesAreTheScreen, 10000)) << "the programs did not draw themselves again";
        for (const auto& widget : ours)
            widget->show();
        ASSERT_TRUE(eventually(oursShown)) << "our windows are not shown again";
    }
}
