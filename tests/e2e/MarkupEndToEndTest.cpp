#include "e2e/ForeignClients.h"
#include "e2e/ReadText.h"
#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <tuple>

namespace {

// The markup window of the built program, opened on a capture and driven with the pointer and the
// keyboard as a user drives it.
class MarkupEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }

    QByteArray run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, args);
        process.waitForFinished(10000);
        return process.readAllStandardOutput();
    }
    // The top-left corner of the first window with exactly this name.
    std::optional<QPoint> windowAt(const QString& name)
    {
        const QByteArray id = visibleWindows(QStringLiteral("^") + name + QLatin1Char('$')).value(0);
        if (id.isEmpty())
            return std::nullopt;
        const QString geometry = QString::fromLatin1(
            run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}));
        const auto match = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(geometry);
        if (!match.hasMatch())
            return std::nullopt;
        return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
    }
    // Ctrl+Alt+W over `window`, its title typed, then Ctrl+Return: the markup window opens at `at`.
    void openFromWindowList(quint32 window, std::optional<QPoint>& at)
    {
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        ASSERT_TRUE(openWindowListAndType(QStringLiteral("ledger")));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        // Placed once it has the keyboard.
        ASSERT_TRUE(editorReady()) << firstOutputWith("").constData();
        at = windowAt(QStringLiteral("Mark Up"));
        ASSERT_TRUE(at.has_value());
    }
    // Where a picture of this size shows in the editor at `at`: at its size in the middle of the
    // canvas between the 57-point bars, in the window as it was made.
    QPoint pictureIn(QPoint at, QSize picture = QSize(400, 300))
    {
        const QSize editor = windowSize(visibleWindows(QStringLiteral("^Mark Up$")).value(0));
        return at + QPoint((editor.width() - picture.width()) / 2, 57 + (editor.height() - 114 - picture.height()) / 2);
    }
    // Where the note is: our window of that name that is more than the tray icon.
    std::optional<QRect> noteGeometry()
    {
        for (const QByteArray& id : visibleWindows(QStringLiteral("^Quillbox$"))) {
            const QString geometry = QString::fromLatin1(
                run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)}));
            const auto m = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"),
                                              QRegularExpression::DotMatchesEverythingOption)
                               .match(geometry);
            if (m.hasMatch() && m.captured(3).toInt() > 100)
                return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        }
        return std::nullopt;
    }
    // Whether one of our windows other than the editor lies under `p`: a popover is open there.
    bool popoverAt(QPoint p)
    {
        const QList<QByteArray> editor = visibleWindows(QStringLiteral("^Mark Up$"));
        for (const QByteArray& id : ownWindows())
            if (!editor.contains(id) && QRect(windowPosition(id), windowSize(id)).contains(p))
                return true;
        return false;
    }
    // The first-number button on the screen: just right of the green swatch, the last of the colours
    // in the toolbar band of the window at `at`.
    std::optional<QPoint> firstNumberButton(QPoint at)
    {
        QImage shot;
        if (!shot.loadFromData(run(QStringLiteral("import"),
                                   {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")})))
            return std::nullopt;
        const int y = at.y() + 28;
        std::optional<int> green;
        for (int x = at.x(); x < at.x() + 920; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 90 && c.blue() < 120)
                green = x;
        }
        if (!green)
            return std::nullopt;
        return QPoint(*green + 4 + 1 + 6 + 30, y);
    }

    testsupport::TestClient client;
};

bool isOrange(QColor c)
{
    return c.red() > 200 && c.green() > 90 && c.green() < 190 && c.blue() < 130;
}

// Whether any pixel within `radius` of p has the marks' orange.
bool orangeNear(const QImage& picture, QPoint p, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (picture.rect().contains(p + QPoint(dx, dy)) && isOrange(picture.pixelColor(p + QPoint(dx, dy))))
                return true;
    return false;
}

TEST_F(MarkupEndToEnd, CtrlReturnInTheWindowListOpensTheEditorWhoseMarksReachTheClipboardAndFolderAndNumberingContinues)
{
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open ledger 100 120 400 300 #2a7ae2 title=Ledger"));
    ASSERT_NE(window, 0u);
    std::optional<QPoint> at;
    ASSERT_NO_FATAL_FAILURE(openFromWindowList(window, at));

    // A 400 x 300 picture is shown at its size in the middle of the canvas between the 57-point bars.
    const QPoint picture = pictureIn(*at);
    const auto screen = [&](QPoint p) {
        const QPoint s = picture + p;
        return QStringList{QString::number(s.x()), QString::number(s.y())};
    };
    const QPoint step(100, 100), from(200, 220), to(360, 260);
    // The editor takes its input in order: each step acts on what the last one left.
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + screen(step)
                        + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("2")}));
    ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + screen(from)
                        + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(xdotool(QStringList{QStringLiteral("mousemove")} + screen(from + (to - from) * i / 8)));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedFiles().isEmpty(); }, 15000)) << firstOutputWith("").constData();
    QImage saved;
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.load(savedFiles().constLast()); }, 5000));
    EXPECT_EQ(savedFiles().size(), 1);
    ASSERT_EQ(saved.size(), QSize(400, 300));
    EXPECT_TRUE(orangeNear(saved, step, 6));
    for (const double t : {0.3, 0.5, 0.7}) {
        const QPoint along(int(std::lround(from.x() + (to.x() - from.x()) * t)),
                           int(std::lround(from.y() + (to.y() - from.y()) * t)));
        EXPECT_TRUE(orangeNear(saved, along, 3)) << t;
    }
    EXPECT_EQ(saved.pixelColor(350, 40), QColor(0x2a, 0x7a, 0xe2));
    // The window closed once the copy was delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowAt(QStringLiteral("Mark Up")); }, 5000));

    QImage copied;
    ASSERT_TRUE(copied.loadFromData(
        run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      QStringLiteral("image/png"), QStringLiteral("-o")})));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));

    // The next capture continues the numbering from the first-number menu: its step reads 2, so it
    // differs from the first picture's step, which read 1.
    ASSERT_NO_FATAL_FAILURE(openFromWindowList(window, at));
    const QPoint picture2 = pictureIn(*at);
    std::optional<QPoint> button;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (button = firstNumberButton(*at)).has_value(); }, 5000));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(button->x()), QString::number(button->y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    // The popover hangs under the button: the stepper row (58), a rule and the first choice.
    const QPoint row = *button + QPoint(0, 17 + 58 + 1 + 5 + 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popoverAt(row); }, 10000));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    // The choice closes it; a click before that would only close it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popoverAt(row); }, 10000));
    const QPoint s = picture2 + step;
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(s.x()), QString::number(s.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedFiles().size() == 2; }, 15000));
    // Both copies are dated to the second, so the newer one is whichever is not the first.
    QImage second;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& file : savedFiles())
                if (QImage candidate; candidate.load(file) && candidate != saved) {
                    second = candidate;
                    return true;
                }
            return false;
        },
        5000));
    ASSERT_TRUE(orangeNear(second, step, 6));
    const QRect badge(step - QPoint(8, 8), QSize(17, 17));
    EXPECT_NE(second.copy(badge).convertToFormat(QImage::Format_RGB32),
              saved.copy(badge).convertToFormat(QImage::Format_RGB32));
}

TEST_F(MarkupEndToEnd, TheNotesMarkUpButtonOpensTheEditorOnTheCapture)
{
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open ledger 100 120 400 300 #2a7ae2 title=Ledger"));
    ASSERT_NE(window, 0u);
    // Past the first launch: no setup guide waits for a practice capture, so the note offers Mark Up.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    ASSERT_TRUE(openWindowListAndType(QStringLiteral("ledger")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedFiles().isEmpty(); }, 15000));
    // The note's first button, Mark Up, sits under its texts, right of the thumbnail.
    std::optional<QRect> note;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (note = noteGeometry()).has_value(); }, 5000));
    // Clicked as soon as it is up: it goes four seconds after the file is saved unless hovered.
    const QPoint markUp = note->topLeft() + QPoint(84 + 15, note->height() - 23);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(markUp.x()), QString::number(markUp.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(editorReady()) << firstOutputWith("").constData();
    const std::optional<QPoint> at = windowAt(QStringLiteral("Mark Up"));
    ASSERT_TRUE(at.has_value());

    const QPoint step(60, 80);
    const QPoint s = pictureIn(*at) + step;
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(s.x()), QString::number(s.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    // The marked-up copy replaces the capture's file.
    QImage marked;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& file : savedFiles())
                if (marked.load(file) && orangeNear(marked, step, 6))
                    return true;
            return false;
        },
        15000))
        << firstOutputWith("").constData();
    EXPECT_EQ(marked.size(), QSize(400, 300));
    EXPECT_EQ(marked.pixelColor(350, 250), QColor(0x2a, 0x7a, 0xe2));
}

// Another program's lines of text, taken from the window list into the editor: Blur chosen and one
// line clicked, Cover chosen and another clicked, as a user does with the pointer; the copy gives
// away no word of either line, read in every way, and the lines around them are as they were.
TEST_F(MarkupEndToEnd, ClickedLinesOfAnotherProgramAreBlurredAndCoveredWholeInTheCopy)
{
    for (const char* program : {"tesseract", "xterm", "zenity"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";
    const QTemporaryDir folder;
    const QString log = testsupport::buildLogIn(folder);
    ASSERT_FALSE(log.isEmpty());
    const struct Scene {
        const char* name;
        QString program;
        QStringList args;
        QString title;
    } scenes[] = {
        {"an xterm in its own font",
         QStringLiteral("xterm"),
         {QStringLiteral("-T"), QStringLiteral("Log fixed"), QStringLiteral("-geometry"), QStringLiteral("90x24"),
          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
          QStringLiteral("cat '%1'; exec sleep 600").arg(log)},
         QStringLiteral("Log fixed")},
        {"a GTK text view in a large font",
         QStringLiteral("zenity"),
         {QStringLiteral("--text-info"), QStringLiteral("--filename=") + log, QStringLiteral("--title=Log big"),
          QStringLiteral("--font=DejaVu Sans 15"), QStringLiteral("--width=1100"), QStringLiteral("--height=840")},
         QStringLiteral("Log big")},
    };
    const int blurred = 15, covered = 20;
    const std::vector<int> around{blurred - 1, blurred + 1, covered - 1, covered + 1};
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        testsupport::ForeignClient client(environment, scene.program, scene.args);
        ASSERT_TRUE(client.started());
        QByteArray id;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !(id = visibleWindows(QLatin1Char('^') + scene.title + QLatin1Char('$')).value(0)).isEmpty(); },
            10000));
        // The window's own picture once it has drawn its text.
        QImage before;
        ASSERT_TRUE(steady([&] {
            before.loadFromData(run(QStringLiteral("import"),
                                    {QStringLiteral("-window"), QString::fromLatin1(id), QStringLiteral("png:-")}));
            // A black and white window comes as a picture of one bit per pixel.
            before.convertTo(QImage::Format_ARGB32_Premultiplied);
            return before;
        }));
        std::map<int, std::vector<testsupport::Word>> lines = testsupport::numberedLines(
            testsupport::readWords(environment, before, "11"),
            {blurred - 1, blurred, blurred + 1, covered - 1, covered, covered + 1});
        ASSERT_EQ(lines.size(), 6u);

        // Into the editor from the window list, once it knows the picture's lines of text.
        const qsizetype found = traced("event Text lines found");
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(id)}));
        ASSERT_TRUE(openWindowListAndType(scene.title));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        ASSERT_TRUE(editorReady()) << firstOutputWith("").constData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return traced("event Text lines found") > found; }, 30000));
        const std::optional<QPoint> at = windowAt(QStringLiteral("Mark Up"));
        ASSERT_TRUE(at.has_value());
        const QPoint picture = pictureIn(*at, before.size());

        // The blur tool by its key; its Blur and Cover choices where the toolbar shows them.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("6")}));
        const int barWidth = windowSize(visibleWindows(QStringLiteral("^Mark Up$")).value(0)).width();
        std::map<QString, QPoint> choices;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QImage screen;
                screen.loadFromData(run(QStringLiteral("import"),
                                        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}));
                choices.clear();
                // The choices stand right of the tools, so the last "Blur" read is the choice.
                for (const testsupport::Word& w :
                     testsupport::readWords(environment, screen.copy(QRect(*at, QSize(barWidth, 57))), "11"))
                    if (w.text == QLatin1String("blur") || w.text == QLatin1String("cover"))
                        choices[w.text] = *at + w.box.center();
                return choices.size() == 2
                       && choices[QStringLiteral("cover")].x() > choices[QStringLiteral("blur")].x();
            },
            20000));

        for (const auto& [n, choice, word] :
             {std::tuple{blurred, "blur", "brown"}, std::tuple{covered, "cover", "lazy"}}) {
            const QPoint middle = testsupport::middleOf(lines[n], QString::fromLatin1(word));
            ASSERT_NE(middle, QPoint(-1, -1)) << "line " << n << " reads no " << word;
            ASSERT_TRUE(clickAt(choices[QString::fromLatin1(choice)]));
            ASSERT_TRUE(clickAt(picture + middle));
            // A click beside the picture leaves nothing selected, so the next choice is the next mark's alone.
            ASSERT_TRUE(clickAt(picture + QPoint(-14, 10)));
        }
        const QStringList earlier = savedFiles();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QString file;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(file = savedSince(earlier)).isEmpty(); }, 15000))
            << firstOutputWith("").constData();
        QImage copy;
        ASSERT_TRUE(QTest::qWaitFor([&] { return copy.load(file); }, 5000));
        ASSERT_EQ(copy.size(), before.size());
        QImage clipboard;
        ASSERT_TRUE(clipboard.loadFromData(
            run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")})));
        EXPECT_EQ(clipboard.convertToFormat(QImage::Format_RGB32), copy.convertToFormat(QImage::Format_RGB32));
        testsupport::expectLinesHiddenAndKept(environment, before, copy, lines, {blurred, covered}, around);
        // The window closed once the copy was delivered; the next capture may start.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !windowAt(QStringLiteral("Mark Up")); }, 5000));
        ASSERT_TRUE(deliveriesEnded(earlier.size() + 1));
    }
}

} // namespace
