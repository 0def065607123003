#include "e2e/ForeignClients.h"
#include "e2e/RunningProgram.h"
#include "support/TestClient.h"

#include <QDirIterator>
#include <QImage>

namespace {

// Pictures of other programs' windows as the built program takes them, checked against what X shows.
class PicturesEndToEnd : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }

    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(home.filePath(QStringLiteral("Pictures/Quillbox")), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }
    // The newest picture in the folder once there are `count`.
    QImage savedPicture(qsizetype count)
    {
        QImage saved;
        if (!QTest::qWaitFor([&] { return savedFiles().size() >= count && saved.load(savedFiles().constLast()); }, 15000))
            return {};
        return saved;
    }
    // The window list opened over the active window, its filter typed.
    QRect openWindowList(const QString& filter)
    {
        if (!xdotool({"key", "ctrl+alt+w"}) || !windowNamed(QStringLiteral("^Capture Window$")))
            return {};
        const QList<QByteArray> panel = visibleWindows(QStringLiteral("^Capture Window$"));
        if (panel.isEmpty() || !xdotool({"type", "--delay", "40", filter}))
            return {};
        QTest::qWait(500);
        return QRect(windowPosition(panel.front()), windowSize(panel.front()));
    }
};

TEST_F(PicturesEndToEnd, TheDisplayTakenFromTheWindowListHoldsNoPixelOfThePanel)
{
    testsupport::TestClient client;
    ASSERT_TRUE(client.start(QStringLiteral(QUILLBOX_TEST_CLIENT), testsupport::sharedXServer->display()));
    const quint32 window = client.open(QStringLiteral("open wall 0 0 1920 1080 #2a7ae2 title=Wall"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
    const QRect wall(windowPosition(QByteArray::number(window)), windowSize(QByteArray::number(window)));
    const QRect panel = openWindowList(QStringLiteral("display 1"));
    ASSERT_FALSE(panel.isEmpty());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const QImage saved = savedPicture(1);
    ASSERT_EQ(saved.size(), QSize(1920, 1080)) << firstOutputWith("").constData();
    const QRect under = panel & wall;
    ASSERT_FALSE(under.isEmpty());
    int others = 0;
    for (int y = under.top(); y <= under.bottom(); ++y)
        for (int x = under.left(); x <= under.right(); ++x)
            others += saved.pixel(x, y) != qRgb(0x2a, 0x7a, 0xe2);
    EXPECT_EQ(others, 0) << "pixels of the panel in " << under.width() << "x" << under.height() << " at "
                         << under.x() << "," << under.y();
}

} // namespace
