#include "e2e/RunningProgram.h"
#include "support/TestClient.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace {

// The markup window of the built program, opened on a capture and driven with the pointer and the
// keyboard as a user drives it.
class MarkupEndToEnd : public testsupport::RunningProgram {
protected:
    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(home.filePath(QStringLiteral("Pictures/Quillbox")), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }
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
        const QByteArray ids = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + name + "$"});
        const QByteArray id = ids.split('\n').value(0).trimmed();
        if (id.isEmpty())
            return std::nullopt;
        const QString geometry = QString::fromLatin1(run(QStringLiteral("xdotool"), {"getwindowgeometry", id}));
        const auto match = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(geometry);
        if (!match.hasMatch())
            return std::nullopt;
        return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
    }
    bool pointer(const QStringList& steps) { return xdotool(steps); }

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

TEST_F(MarkupEndToEnd, CtrlReturnInTheWindowListOpensTheEditorAndCopyDeliversTheMarkedUpPicture)
{
    ASSERT_TRUE(client.start(QStringLiteral(QUILLBOX_TEST_CLIENT), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open ledger 100 120 400 300 #2a7ae2 title=Ledger"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+w"}));
    ASSERT_TRUE(windowNamed(QStringLiteral("^Capture Window$")));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "ledger"}));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({"key", "ctrl+Return"}));
    std::optional<QPoint> at;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (at = windowAt(QStringLiteral("Mark Up"))).has_value(); }, 10000))
        << firstOutputWith("").constData();
    QTest::qWait(500);

    // A 400 x 300 picture opens the smallest window, 920 x 474, and is shown at its size in the middle
    // of the canvas between the 57-point bars.
    const QPoint picture = *at + QPoint((920 - 400) / 2, 57 + (474 - 114 - 300) / 2);
    const auto screen = [&](QPoint p) {
        const QPoint s = picture + p;
        return QStringList{QString::number(s.x()), QString::number(s.y())};
    };
    const QPoint step(100, 100), from(200, 220), to(360, 260);
    ASSERT_TRUE(pointer(QStringList{"mousemove"} + screen(step) + QStringList{"click", "1"}));
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({"key", "2"}));
    ASSERT_TRUE(pointer(QStringList{"mousemove"} + screen(from) + QStringList{"mousedown", "1"}));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(pointer(QStringList{"mousemove"} + screen(from + (to - from) * i / 8)));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({"key", "Return"}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedFiles().isEmpty(); }, 15000)) << firstOutputWith("").constData();
    QImage saved;
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.load(savedFiles().constLast()); }, 5000));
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
    ASSERT_TRUE(copied.loadFromData(run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"})));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
}

} // namespace
