/*
 * Takes pictures of a plain window, an xterm and an ImageMagick window through the running
 * program's shortcuts and window list, and compares the saved files, and in one test the clipboard
 * too, with the pixels X shows. The fixture opens the list, drives the markup window and picks up
 * each new file; the two free functions judge opacity and colour. Order matters in each round:
 * wait for earlier deliveries to end, bring the window to the front, capture, then fetch the file.
 * The fixture remembers the files it has handed out, so each capture needs its own fetch.
 */
#include "e2e/ForeignClients.h"
#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>

#include <functional>

namespace {

// Whether no pixel is even slightly see-through.
bool allOpaque(const QImage& image)
{
    // A format without an alpha channel converts to alpha 255 throughout, so such a picture
    // passes.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    // A null picture has no rows and falls through the loop; it must not count as opaque.
    return !argb.isNull();
}

// Where `a` and `b` differ farther than `radius` from `mark`; empty when nowhere.
std::string differenceAwayFrom(const QImage& a, const QImage& b, QPoint mark, int radius)
{
    // Sizes are settled first, because the loop below reads both pictures at the same coordinates.
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and "
               + std::to_string(b.width()) + "x" + std::to_string(b.height());
    // RGB32 leaves alpha out of the comparison; allOpaque covers that separately.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // The part left out is a diamond, as distance is |dx| + |dy|. With radius 20 an offset of (20,
    // 20) gives 40 and is skipped, while (21, 20) gives 41 and is compared. With radius 0 only the
    // mark's own pixel is skipped.
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if ((QPoint(col, row) - mark).manhattanLength() > 2 * radius && x.pixel(col, row) != y.pixel(col, row))
                return "pixel " + std::to_string(col) + "," + std::to_string(row) + ": "
                       + QColor(x.pixel(col, row)).name().toStdString() + " and "
                       + QColor(y.pixel(col, row)).name().toStdString();
    return {};
}

// Pictures of other programs' windows as the built program takes them, checked against what X shows.
class PicturesEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }

    // The picture that has come into the folder since the last call. Names alone do not tell the
    // newest: two taken in the same second sort the later one first.
    QImage newPicture()
    {
        QImage saved;
        const bool arrived = QTest::qWaitFor(
            [&] {
                // A file that does not load yet, such as one still being written, stays out of
                // seen_ and is tried again on the next poll.
                for (const QString& file : savedFiles())
                    if (!seen_.contains(file) && saved.load(file)) {
                        seen_.append(file);
                        return true;
                    }
                return false;
            },
            15000);
        // Null means that nothing new could be loaded within 15 seconds; callers check for it, or
        // for the size they expect.
        return arrived ? saved : QImage();
    }
    // A step in the middle of the open markup window's canvas, which is the middle of its picture,
    // then Return: copied and saved.
    void markUpWithAStep()
    {
        // A failed ASSERT returns from this method only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(editorReady()) << firstOutputWith("").constData();
        const QList<QByteArray> editor = visibleWindows(QStringLiteral("^Mark Up$"));
        ASSERT_FALSE(editor.isEmpty());
        const QPoint at = windowPosition(editor.front());
        const QSize size = windowSize(editor.front());
        // The editor takes its input in order: the Return comes after the step.
        ASSERT_TRUE(clickAt(at + QPoint(size.width() / 2, 57 + (size.height() - 114) / 2)));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    }
    // The window list opened over the active window, its filter typed; where the list is.
    QRect openWindowList(const QString& filter)
    {
        // Counted before the shortcut is pressed, so that a catalogue read from an earlier opening
        // is not taken for this one's.
        const qsizetype reads = traced(catalogueRead);
        if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+w")}) || !windowListReady(reads))
            return {};
        const QList<QByteArray> panel = visibleWindows(QStringLiteral("^Capture Window$"));
        if (panel.isEmpty()
            || !xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), filter}))
            return {};
        // An empty rectangle stands for any failure. The list is left open with its filter typed,
        // and the caller presses Return to capture or Ctrl+Return to mark up.
        return QRect(windowPosition(panel.front()), windowSize(panel.front()));
    }

private:
    // Files already handed out by newPicture; the fixture is made anew for each test, so the list
    // starts empty.
    QStringList seen_;
};

TEST_F(PicturesEndToEnd, TheDisplayTakenFromTheWindowListHoldsNoPixelOfThePanel)
{
    testsupport::TestClient client;
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    // One flat colour over the whole display, so that anything left of the panel stands out by its
    // colour alone.
    const quint32 window = client.open(QStringLiteral("open wall 0 0 1920 1080 #2a7ae2 title=Wall"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    const QRect wall(windowPosition(QByteArray::number(window)), windowSize(QByteArray::number(window)));
    const QRect panel = openWindowList(QStringLiteral("display 1"));
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const QImage saved = newPicture();
    ASSERT_EQ(saved.size(), QSize(1920, 1080)) << firstOutputWith("").constData();
    // Clipped to the wall, where the expected colour holds. The picture is of the display, so
    // screen coordinates index it directly.
    const QRect under = panel & wall;
    ASSERT_FALSE(under.isEmpty());
    int others = 0;
    for (int y = under.top(); y <= under.bottom(); ++y)
        for (int x = under.left(); x <= under.right(); ++x)
            others += saved.pixel(x, y) != qRgb(0x2a, 0x7a, 0xe2);
    EXPECT_EQ(others, 0) << "pixels of the panel in " << under.width() << "x" << under.height() << " at " << under.x()
                         << "," << under.y();
}

TEST_F(PicturesEndToEnd, MarkedUpPicturesOfOtherProgramsWindowsAreOpaqueAndTheirOwnPixels)
{
    // A pattern for ImageMagick's display, in which every pixel differs from its neighbours.
    QImage pattern(240, 160, QImage::Format_RGB32);
    // Red moves by 7 per column and green by 5 per row, both wrapping at 256: at (37, 10) the
    // colour is (3, 50, 47). A picture shifted by even one pixel therefore fails the comparison.
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    const QString picture = home.filePath(QStringLiteral("pattern.png"));
    ASSERT_TRUE(pattern.save(picture));
    const struct {
        const char* name;
        QString program;
        QStringList args;
        QString title;
    } cases[] = {
        // Both draw with a zero spare byte; xterm's cursor is hollow once the window list has the focus.
        {"xterm",
         QStringLiteral("xterm"),
         {QStringLiteral("-title"), QStringLiteral("Terminal pixels"), QStringLiteral("-geometry"),
          QStringLiteral("50x12+40+620"), QStringLiteral("-bg"), QStringLiteral("#3a6ea5"), QStringLiteral("-fg"),
          QStringLiteral("white"), QStringLiteral("-e"), QStringLiteral("cat")},
         QStringLiteral("Terminal pixels")},
        {"ImageMagick display",
         QStringLiteral("display"),
         {QStringLiteral("-title"), QStringLiteral("Pattern pixels"), QStringLiteral("-geometry"),
          QStringLiteral("+40+620"), picture},
         QStringLiteral("Pattern pixels")},
    };
    qsizetype delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes the number of captures made so far: 0 in the first round, 1 in the second.
        ASSERT_TRUE(deliveriesEnded(delivered++));
        testsupport::ForeignClient client(environment, c.program, c.args);
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(activateWindowNamed(QStringLiteral("^") + c.title + QLatin1Char('$')));
        const QList<QByteArray> ids = visibleWindows(QStringLiteral("^") + c.title + QLatin1Char('$'));
        ASSERT_FALSE(ids.isEmpty());
        const QByteArray id = ids.front();

        ASSERT_FALSE(openWindowList(c.title).isEmpty());
        // Taken between opening the list and Ctrl+Return, so the window is drawn with the same
        // focus state as in the capture.
        const QImage shown = screenOfWindow(id.toUInt());
        ASSERT_FALSE(shown.isNull());
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        ASSERT_NO_FATAL_FAILURE(markUpWithAStep());

        const QImage saved = newPicture();
        ASSERT_FALSE(saved.isNull()) << firstOutputWith("").constData();
        QImage copied;
        // The clipboard may still hold the previous round's picture, so it is polled until the
        // size matches the file's.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return copied.loadFromData(clipboardPng()) && copied.size() == saved.size(); }, 5000));
        // The step was clicked in the middle of the canvas, where the picture is centred; only its
        // surroundings may differ.
        const QPoint mark(saved.width() / 2, saved.height() / 2);
        for (const auto& [what, image] : {std::pair{"the file", saved}, std::pair{"the clipboard", copied}}) {
            EXPECT_TRUE(allOpaque(image)) << what;
            EXPECT_EQ(differenceAwayFrom(image, shown, mark, 20), "") << what;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindows(QStringLiteral("^Mark Up$")).isEmpty(); }, 5000));
    }
}

TEST_F(PicturesEndToEnd, EveryWayOfTakingAnXtermGivesItsOwnOpaquePixels)
{
    // Its cursor hidden, so that the focus, which moves with the commands, leaves its pixels as they
    // are; a line of text gives them shape.
    testsupport::ForeignClient xterm(
        environment, QStringLiteral("xterm"),
        {QStringLiteral("-title"), QStringLiteral("Terminal pixels"), QStringLiteral("-geometry"),
         QStringLiteral("50x12+60+640"), QStringLiteral("-bg"), QStringLiteral("#3a6ea5"), QStringLiteral("-fg"),
         QStringLiteral("white"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf 'Pixels as they are\\033[?25l'; exec cat")});
    ASSERT_TRUE(xterm.started());
    const QString title = QStringLiteral("^Terminal pixels$");
    ASSERT_TRUE(activateWindowNamed(title));
    const QByteArray id = visibleWindows(title).value(0);
    ASSERT_FALSE(id.isEmpty());
    // Once its text is drawn.
    QImage shown;
    // White is the text's colour and not the background's, so one white pixel shows that drawing
    // has begun.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = screenOfWindow(id.toUInt());
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) == qRgb(255, 255, 255))
                        return true;
            return false;
        },
        10000));
    // Where X puts its client area on the screen.
    const QString info = QString::fromLatin1(
        outputOf(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id)}));
    const auto corner = QRegularExpression(
                            QStringLiteral("Absolute upper-left X:\\s+(\\d+)\\s+Absolute upper-left Y:\\s+(\\d+)"))
                            .match(info);
    ASSERT_TRUE(corner.hasMatch()) << info.toStdString();
    // The position comes from xwininfo and the size from the reference picture, so a crop with
    // this rectangle can be compared pixel by pixel.
    const QRect rect(QPoint(corner.captured(1).toInt(), corner.captured(2).toInt()), shown.size());

    // Drags out exactly the xterm's client area. Ctrl goes down only after the drag and is held
    // across the release, which is what asks for the markup window.
    const auto area = [&](bool withCtrl) {
        const bool up = xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")})
                        && QTest::qWaitFor([&] { return !visibleWindows(QStringLiteral("^Capture Area$")).isEmpty(); },
                                           10000);
        const QString x0 = QString::number(rect.left()), y0 = QString::number(rect.top());
        // The drag ends one past the last pixel, which is why right() is not used: with left 60
        // and width 300 it goes to 360, where right() gives 359.
        const QString x1 = QString::number(rect.left() + rect.width()),
                      y1 = QString::number(rect.top() + rect.height());
        return up
               && xdotool({QStringLiteral("mousemove"), x0, y0, QStringLiteral("mousedown"), QStringLiteral("1"),
                           QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("700"),
                           QStringLiteral("mousemove"), x1, y1, QStringLiteral("sleep"), QStringLiteral("0.2")})
               && (!withCtrl || xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}))
               && xdotool({QStringLiteral("mouseup"), QStringLiteral("1")})
               && (!withCtrl || xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    };
    const struct {
        const char* name;
        std::function<bool()> take;
        // Whether the capture opens the markup window, which must be finished with a step and
        // Return before a file is saved.
        bool markUp;
        bool whole; // a picture of the display, in which the xterm is at its place
    } cases[] = {
        {"the window from the window list",
         [&] {
             return !openWindowList(QStringLiteral("Terminal pixels")).isEmpty()
                    && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
         },
         false, false},
        {"the display from the window list",
         [&] {
             return !openWindowList(QStringLiteral("display 1")).isEmpty()
                    && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
         },
         false, true},
        {"the front window",
         [&] {
             return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")});
         },
         false, false},
        {"an area", [&] { return area(false); }, false, false},
        {"an area released with Ctrl, marked up", [&] { return area(true); }, true, false},
    };
    qsizetype delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last capture's delivery has ended: the program takes the next command.
        ASSERT_TRUE(deliveriesEnded(delivered++));
        // The list and the drag move the focus, and the front window capture depends on it, so the
        // xterm is activated anew each round.
        ASSERT_TRUE(activateWindowNamed(title));
        ASSERT_TRUE(c.take());
        if (c.markUp) {
            ASSERT_NO_FATAL_FAILURE(markUpWithAStep());
        }
        QImage saved = newPicture();
        ASSERT_FALSE(saved.isNull()) << firstOutputWith("").constData();
        EXPECT_TRUE(allOpaque(saved));
        // Cropped after the opacity check, which thus covers the whole display, and before the
        // mark is worked out from the size.
        if (c.whole)
            saved = saved.copy(rect);
        const QPoint mark(saved.width() / 2, saved.height() / 2);
        // Without a step the radius is 0, so everything but the single middle pixel must match.
        EXPECT_EQ(differenceAwayFrom(saved, shown, mark, c.markUp ? 20 : 0), "");
        // Holds at once for captures that open no editor; after a marked-up one it keeps the next
        // round from starting under an open window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleWindows(QStringLiteral("^Mark Up$")).isEmpty(); }, 5000));
    }
}

} // namespace
