// Our windows on a real X server with openbox: where they open, and how they look without a
// compositing manager and with one that does not blur.

#include "fakes/FakeAppearance.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeFileReveal.h"
#include "fakes/FakePointerWatch.h"
#include "fakes/FakeServices.h"
#include "look/DynamicColor.h"
#include "look/Palette.h"
#include "markup/MarkupEditor.h"
#include "markup/window/MarkupWindow.h"
#include "platform/x11/X11NoteWindows.h"
#include "platform/x11/XConnection.h"
#include "shell/MarkupCommands.h"
#include "shell/NotePanel.h"
#include "shell/NoteWidgets.h"
#include "shell/WindowPresenter.h"
#include "support/NearColor.h"
#include "x11support/Compositors.h"
#include "x11support/SharedXServer.h"
#include "x11support/TwoMonitors.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::ColorScheme;
using shell::WindowPresenter;

QImage screenAt(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

bool near(QPoint a, QPoint b, int tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

void movePointer(QPoint at)
{
    testsupport::sharedXServer->run(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == at; }, 5000));
}

// The window manager's frame, title bar included, lies centred on `centre` once it has put the
// window up (the title bar moves the frame's centre by half its height at most).
::testing::AssertionResult centredOn(QWidget* window, QPoint centre)
{
    if (!QTest::qWaitForWindowExposed(window))
        return ::testing::AssertionFailure() << "never shown";
    if (QTest::qWaitFor([&] { return near(window->frameGeometry().center(), centre, 24); }, 5000))
        return ::testing::AssertionSuccess();
    const QRect f = window->frameGeometry();
    return ::testing::AssertionFailure() << "frame at " << f.x() << "," << f.y() << " " << f.width() << "x"
                                         << f.height() << ", centre " << f.center().x() << "," << f.center().y();
}

TEST(OurWindowsX11Test, WindowsOpenOnTheScreenUnderThePointerAndDialogsOverTheWindowTheyCameFrom)
{
    testsupport::TwoMonitors monitors(*testsupport::sharedXServer);
    ASSERT_TRUE(monitors.ready());
    const QPoint a(480, 540), b(1440, 540);
    WindowPresenter windows;
    const auto build = [] {
        auto* content = new QWidget;
        content->setFixedSize(400, 300);
        return content;
    };
    struct Case {
        const char* what;
        QPoint pointer;
        QPoint centre;
    };
    for (const Case& c : {Case{"the right-hand screen", b, b}, Case{"the left-hand screen", a, a}}) {
        SCOPED_TRACE(c.what);
        movePointer(c.pointer);
        QWidget* settings = windows.present(WindowPresenter::settings, QStringLiteral("Quillbox Settings"), build,
                                            false);
        EXPECT_TRUE(centredOn(settings, c.centre));
        windows.close(WindowPresenter::settings);
    }

    // A dialog that comes while a window of ours is active opens over that window, wherever the
    // pointer is.
    movePointer(b);
    QWidget* settings = windows.present(WindowPresenter::settings, QStringLiteral("Quillbox Settings"), build, false);
    ASSERT_TRUE(centredOn(settings, b));
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    movePointer(QPoint(100, 100));
    QWidget* update = windows.present(
        QStringLiteral("update"), QStringLiteral("Software Update"),
        [] {
            auto* content = new QWidget;
            content->setFixedSize(300, 160);
            return content;
        },
        false, WindowPresenter::Placement::overActiveWindow);
    EXPECT_TRUE(centredOn(update, settings->geometry().center()));
    windows.close(QStringLiteral("update"));
    windows.close(WindowPresenter::settings);

    // The Mark Up Image dialog, as "Mark Up Image…" places it, on the screen under the pointer.
    movePointer(b);
    const std::unique_ptr<QFileDialog> dialog = shell::MarkupCommands::pictureDialog();
    windows.place(dialog.get(), WindowPresenter::Placement::screen);
    dialog->show();
    EXPECT_TRUE(centredOn(dialog.get(), b));
}

// A root window of one colour, as a desktop background: what should show where our windows are not.
class Background {
public:
    explicit Background(const char* colour)
    {
        testsupport::sharedXServer->run(QStringLiteral("xsetroot"),
                                        {QStringLiteral("-solid"), QString::fromLatin1(colour)});
    }
    ~Background()
    {
        testsupport::sharedXServer->run(QStringLiteral("xsetroot"),
                                        {QStringLiteral("-solid"), QStringLiteral("black")});
    }
};

TEST(OurWindowsX11Test, WithoutACompositingManagerTheMarkupWindowsCornersShowTheDesktop)
{
    const Background orange("#ff8800");
    // As the desktop's appearance answers without a compositing manager.
    fakes::FakeAppearance appearance(ColorScheme::dark, false, true);
    look::installAppearance(&appearance);
    fakes::FakeServices fake;
    capture::CapturedFrame frame;
    frame.image = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
    frame.image.fill(Qt::darkGreen);
    frame.scale = 1;
    {
        markup::MarkupWindow window(fake.services(), frame, QStringLiteral("Pictures"), std::nullopt, std::nullopt,
                                    [](std::optional<capture::CapturedFrame>) {});
        window.show();
        QWidget* panel = window.panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const auto corners = [&](QImage& shot) {
            const QRect r = panel->geometry();
            shot = screenAt(r);
            return shot.size() == r.size() && QColor(shot.pixel(1, 1)) == QColor(0xff8800)
                   && QColor(shot.pixel(r.width() - 2, r.height() - 2)) == QColor(0xff8800);
        };
        QImage shot;
        EXPECT_TRUE(QTest::qWaitFor([&] { return corners(shot); }, 5000))
            << "corner " << qPrintable(QColor(shot.pixel(1, 1)).name()) << ", not the desktop";
        // The plate itself is there, solid, right beside the cut.
        const QColor plate = look::Palette::windowBackground().resolve(ColorScheme::dark);
        EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 2)), plate);
        EXPECT_EQ(QColor(shot.pixel(1, shot.height() / 2)), plate);

        // Grown for the backdrop panel, it is cut to its new size.
        const int before = shot.width();
        window.editor().choices().setShowingBackdrop(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return corners(shot) && shot.width() > before; }, 5000))
            << "corner " << qPrintable(QColor(shot.pixel(1, 1)).name()) << " at " << shot.width();
    }
    look::installAppearance(nullptr);
}

TEST(OurWindowsX11Test, OverABusyPictureUnderACompositorThatDoesNotBlurTheNotesTextStillReads)
{
    ASSERT_TRUE(testsupport::Xcompmgr::installed()) << "xcompmgr is missing: scripts/install-deps installs it";
    // Black and white stripes, 4 pixels each, shown by ImageMagick's viewer.
    QTemporaryDir dir;
    QImage stripes(1000, 500, QImage::Format_RGB32);
    {
        QPainter p(&stripes);
        for (int x = 0; x < stripes.width(); x += 8) {
            p.fillRect(x, 0, 4, stripes.height(), Qt::black);
            p.fillRect(x + 4, 0, 4, stripes.height(), Qt::white);
        }
    }
    const QString file = dir.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(file));
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), testsupport::sharedXServer->display());
    viewer.setProcessEnvironment(environment);
    viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+0+0"), file});
    ASSERT_TRUE(viewer.waitForStarted());
    testsupport::Xcompmgr compositor;
    ASSERT_TRUE(compositor.start());

    auto x = platform::x11::Connection::open();
    platform::x11::X11NoteWindows noteWindows(*x);
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    fakes::FakeFileReveal files;
    QRect shown;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        // The note before this one is off the screen: the compositor may show its last look there a
        // moment after it closed, and over the stripes that is glass too, of the other scheme.
        ASSERT_TRUE(shown.isEmpty()
                    || QTest::qWaitFor(
                        [&] {
                            const QImage bare = screenAt(shown);
                            for (int y = 0; y < bare.height(); ++y)
                                for (int px = 0; px < bare.width(); ++px)
                                    if (const QRgb c = bare.pixel(px, y) & 0xffffff; c != 0 && c != 0xffffff)
                                        return false;
                            return true;
                        },
                        10000))
            << "the last note stayed on the screen";
        // As the desktop's appearance answers while a compositing manager runs.
        fakes::FakeAppearance appearance(scheme, false, false);
        look::installAppearance(&appearance);
        {
            shell::NotePanel notes(clock, outside, files, noteWindows);
            notes.pointer = [] { return QPoint(5, 5); };
            shell::Note view;
            view.title = QStringLiteral("Copied");
            view.dismiss = [] {};
            notes.show(view, false);
            QWidget* panel = notes.panel();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
            // Over the stripes, well inside the viewer's window.
            panel->move(200, 200);
            // The row just above the note's lower edge holds only glass; the row below it, the stripes.
            // Read once the screen there no longer changes: the compositor has drawn the note whole.
            std::vector<QColor> lastGlass;
            const auto rows = [&](std::vector<QColor>& glass, std::vector<QColor>& below) {
                const QRect r = panel->geometry();
                if (r.topLeft() != QPoint(200, 200))
                    return false;
                const QImage shot = screenAt(QRect(r.x(), r.bottom() - 5, r.width(), 10));
                glass.clear();
                below.clear();
                for (int px = 30; px < r.width() - 30; ++px) {
                    glass.push_back(QColor(shot.pixel(px, 0)));
                    below.push_back(QColor(shot.pixel(px, 9)));
                }
                const auto has = [&](const QColor& c) { return std::count(below.begin(), below.end(), c) > 0; };
                const bool drawn = std::exchange(lastGlass, glass) == glass;
                return drawn && has(Qt::black) && has(Qt::white) && glass.front() != Qt::black
                       && glass.front() != Qt::white;
            };
            std::vector<QColor> glass, below;
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows(glass, below); }, 10000))
                << "the note never lay over the stripes";
            const QColor detail = look::Palette::textSecondary().resolve(scheme);
            const QColor title = look::Palette::textPrimary().resolve(scheme);
            double worst = 100;
            for (const QColor& c : glass)
                worst = std::min({worst, testsupport::contrast(detail, c), testsupport::contrast(title, c)});
            EXPECT_GE(worst, 4.5) << "the stripes show through the glass: contrast " << worst;
            shown = panel->geometry();
        }
        look::installAppearance(nullptr);
    }
    viewer.kill();
    viewer.waitForFinished();
}

} // namespace
