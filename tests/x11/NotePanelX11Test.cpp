/*
 * Shows notes through the real NotePanel and X11NoteWindows on an X server, then checks the result
 * from outside, by window properties and by pixels grabbed from the screen. The clock, the pointer
 * watch and the file reveal are fakes, so the window system is the real part. The tests follow one
 * path: fill a Note, show it, wait until the window manager or the screen has caught up, then
 * compare. The waits matter, because showing a window returns before the server and the window
 * manager have dealt with it.
 */
#include "fakes/FakeClock.h"
#include "fakes/FakeFileReveal.h"
#include "fakes/FakePointerWatch.h"
#include "look/TextBlock.h"
#include "platform/x11/X11NoteWindows.h"
#include "platform/x11/XConnection.h"
#include "shell/NotePanel.h"
#include "shell/NoteWidgets.h"
#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform::x11;
using shell::Note;
using shell::NotePanel;

namespace {

class NotePanelX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x) << "no X connection";
        // A fixed pointer position keeps the panel's choice of screen independent of where earlier
        // tests left the real pointer.
        notes.pointer = [] { return QPoint(5, 5); };
    }

    // Reads a property as a list of 32-bit numbers; atoms and window IDs come back the same way,
    // so this serves for types, states and the active window. The callers take an empty list to
    // mean that the property is not set.
    std::vector<uint32_t> cardinals(xcb_window_t window, const char* name)
    {
        auto reply = propertyReply(x->get(), requestProperty(x->get(), window, x->atom(name)));
        return readCardinals(reply.get());
    }
    xcb_window_t activeWindow()
    {
        const auto v = cardinals(x->root(), "_NET_ACTIVE_WINDOW");
        // 0 is no window in X, so it cannot be taken for the client's window, whose ID is checked
        // to be nonzero.
        return v.empty() ? 0 : v[0];
    }
    // The window manager has taken the window in and put it up.
    bool managed(xcb_window_t window) { return !cardinals(window, "WM_STATE").empty(); }

    // The order matters: windows refers to the connection and notes refers to the four members
    // above it, so each is built after what it uses and destroyed before it.
    std::unique_ptr<Connection> x = Connection::open();
    X11NoteWindows windows{*x};
    fakes::FakeClock clock;
    fakes::FakePointerWatch outside;
    fakes::FakeFileReveal files;
    NotePanel notes{clock, outside, files, windows};
};

TEST_F(NotePanelX11Test, ANoteLeavesTheUsersWindowActiveAndStandsAboveOnEveryDesktop)
{
    testsupport::TestClient client;
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 work = client.open(QStringLiteral("open work 200 200 500 300 #336699 title=Work"));
    ASSERT_NE(work, 0u);
    ASSERT_EQ(client.command(QStringLiteral("raise work")), QStringLiteral("ok"));
    // The client's window must be active before the note comes, or the later check could not tell
    // whether the note took the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == work; }, 5000));

    Note view;
    view.title = QStringLiteral("Copied and saved");
    view.dismiss = notes.dismissAction();
    notes.show(view, false);
    const auto panel = xcb_window_t(notes.panel()->winId());
    // The window manager decides about focus when it takes a window in. Checked sooner, the active
    // window would be unchanged whatever the note asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return managed(panel); }, 5000));

    EXPECT_EQ(activeWindow(), work);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    const auto types = cardinals(panel, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], x->atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    const auto states = cardinals(panel, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), x->atom("_NET_WM_STATE_ABOVE")), states.end());
    // 0xFFFFFFFF is the value the window manager specification gives to a window that is on all
    // desktops.
    EXPECT_EQ(cardinals(panel, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});

    // A second note on the same panel changes nothing either.
    view.title = QStringLiteral("Saved only");
    notes.show(view, true);
    EXPECT_EQ(activeWindow(), work);
}

TEST_F(NotePanelX11Test, TitlesAndDetailsShowMarkupAsPlainText)
{
    Note view;
    view.title = QStringLiteral("<b>x</b>");
    view.detail = QStringLiteral("<i>Work</i> &amp; more");
    view.dismiss = notes.dismissAction();
    notes.show(view, true);
    auto* note = qobject_cast<shell::NoteWidget*>(notes.content());
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notes.panel()));
    // Measured with the title's own font, so that the widths compared below differ by the text
    // alone.
    const QFontMetrics metrics(note->titleText()->textFont());
    EXPECT_EQ(note->titleText()->text(), QStringLiteral("<b>x</b>"));
    // Drawn with its brackets: as wide as the whole string, far wider than a bold "x".
    EXPECT_GE(note->titleText()->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("<b>x</b>")));
    // The entity stays undecoded as well: read as markup, &amp; would have become a single
    // ampersand.
    EXPECT_EQ(note->detailText()->text(), QStringLiteral("<i>Work</i> &amp; more"));
}

TEST_F(NotePanelX11Test, ACaptureNoteOnScreenHasItsPictureFrameAndRoundedCorners)
{
    Note view;
    view.title = QStringLiteral("Copied and saved");
    view.detail = QStringLiteral("Quillbox 2026-03-14 09.26.53.png");
    QImage picture(1440, 900, QImage::Format_RGB32);
    picture.fill(QColor(0x2E86DE));
    view.thumbnail.emplace(picture, notes.pixelRatioUnderPointer());
    view.button = std::make_shared<shell::NoteButton>(QStringLiteral("Show in Files"));
    view.markUp = [] {};
    view.dismiss = notes.dismissAction();
    notes.position = [] { return prefs::NotePosition::center; };
    notes.show(view, false);
    QWidget* panel = notes.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return managed(xcb_window_t(panel->winId())); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The panel's geometry is Qt's idea of its place. The grab below uses it as screen
    // coordinates, so it must first agree with the server's.
    ASSERT_TRUE(testsupport::eventually([&] { return testsupport::placedAsXHasIt(*x, *panel); }));

    const QRect frame = panel->geometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(frame.top(), screen.top() + 12);
    // 185 is half the panel's width of 370. On an available area 1280 wide that starts at 0, the
    // left edge is 640 - 185 = 455.
    EXPECT_EQ(frame.left(), int(std::round(screen.x() + screen.width() / 2.0 - 185)));
    EXPECT_EQ(frame.width(), 370);

    QImage shot;
    // An exposed window may not be painted yet, so the grab is repeated until the picture's colour
    // appears. Column 41 is near the middle between the hairlines at 10 and 71. Points of the
    // panel serve directly as pixel indices, which holds at a scale of 1.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                       .toImage();
            return QColor(shot.pixel(41, frame.height() / 2)) == QColor(0x2E86DE);
        },
        5000))
        << "the picture, pixel for pixel, 10 points in";
    // Saved ahead of the pixel checks, so the image is there to look at when one of them fails.
    if (const QByteArray dir = qgetenv("QUILLBOX_TEST_SHOTS"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("capture-note.png")));
    const int mid = frame.height() / 2;
    EXPECT_EQ(QColor(shot.pixel(10, mid)), QColor(0xD9E0E5)) << "the picture's hairline";
    EXPECT_EQ(QColor(shot.pixel(71, mid)), QColor(0xD9E0E5));
    // Columns 72 and 5 lie just outside the hairline on either side, so a picture drawn too wide
    // or shifted would show up here.
    EXPECT_EQ(QColor(shot.pixel(72, mid)), QColor(0xF7F9FA)) << "the solid backdrop beside it";
    EXPECT_EQ(QColor(shot.pixel(5, mid)), QColor(0xF7F9FA));
    EXPECT_NE(QColor(shot.pixel(0, 0)), QColor(0xF7F9FA)) << "the corner is cut round";
    // The last column and row are one less than the size; this is the corner diagonally opposite
    // the one above.
    EXPECT_NE(QColor(shot.pixel(frame.width() - 1, frame.height() - 1)), QColor(0xF7F9FA));
}

} // namespace
