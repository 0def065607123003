#include "e2e/ForeignClients.h"
#include "e2e/RunningProgram.h"

#include <QPainter>

#include <optional>

namespace {

// Rows of the tray menu that opens under the icon at the screen's top-right corner.
const QPoint captureWindowRow(1650, 16), captureFrontRow(1650, 82);

// A picture with edges, gradients and fine detail: a wrong offset, scale or colour shows.
QImage testPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 400, 300);
    sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(1, QColor(0xf2, 0xa6, 0x5a));
    p.fillRect(image.rect(), sky);
    for (int x = 0; x < 400; x += 7)
        p.fillRect(x, 40 + (x * 13) % 90, 3, 60, QColor::fromHsv((x * 3) % 360, 200, 230));
    p.fillRect(20, 200, 360, 80, Qt::white);
    for (int y = 210; y < 270; y += 2)
        p.fillRect(30 + (y % 9), y, 300 - (y * 7) % 120, 1, Qt::black);
    return image;
}

// The built program over other programs' windows: ImageMagick's display, xlogo and xev.
class RoadEndToEnd : public testsupport::RunningProgram {
protected:
    void SetUp() override
    {
        folder = home.filePath(QStringLiteral("Pictures/Quillbox"));
        QJsonObject values = pastFirstLaunch();
        values.insert(QStringLiteral("pasteIntoOrigin"), true);
        storeDefaults(values);
        ASSERT_FALSE(HasFatalFailure());
        RunningProgram::SetUp();
    }

    QStringList saved() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    // Waits for the n-th saved file to be whole; its path. Names taken in the same second do not
    // sort in the order they were taken, so the new one is the one not seen before.
    QString waitForFile(qsizetype n)
    {
        QString added;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& name : saved())
                    if (!seen.contains(name) && !QImage(QDir(folder).filePath(name)).isNull())
                        added = name;
                return !added.isEmpty();
            },
            15000);
        seen.append(added);
        return saved().size() == n && !added.isEmpty() ? QDir(folder).filePath(added) : QString();
    }

    // A foreign window on the screen, by its title; 0 when it did not appear.
    quint32 foreignWindow(const QString& title)
    {
        quint32 id = 0;
        (void)QTest::qWaitFor(
            [&] {
                id = visibleWindows(QLatin1Char('^') + title + QLatin1Char('$')).value(0).toUInt();
                return id != 0;
            },
            10000);
        return id;
    }
    bool activate(quint32 window)
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    }

    // Once the list asked for after `reads` catalogue reads is ready, the query typed and Return.
    bool searchAndReturn(qsizetype reads, const QString& query)
    {
        return windowListReady(reads)
               && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), query})
               && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The saved file shows what the screen showed, and the clipboard holds that very file.
    void expectSavedAsShown(const QString& file, const QImage& shown)
    {
        ASSERT_FALSE(file.isEmpty()) << firstOutputWith("").constData();
        EXPECT_EQ(pixelDifference(QImage(file), shown), "") << file.toStdString();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardPng() == bytes; }, 5000)) << "the clipboard holds the file";
    }

    QString folder;
    QStringList seen;
};

TEST_F(RoadEndToEnd, AWindowFoundByItsTitleIsSavedAsShownCopiedAndPastedOnceIntoTheApplicationLeft)
{
    const QString pictureFile = home.filePath(QStringLiteral("road.png"));
    ASSERT_TRUE(testPicture().save(pictureFile));
    testsupport::ForeignClient display(environment, QStringLiteral("display"),
                                       {QStringLiteral("-title"), QStringLiteral("Road picture"),
                                        QStringLiteral("-geometry"), QStringLiteral("+60+80"), pictureFile});
    ASSERT_TRUE(display.started());
    const quint32 picture = foreignWindow(QStringLiteral("Road picture"));
    ASSERT_NE(picture, 0u);
    testsupport::Xev xev(environment, QStringLiteral("300x200+900+400"));
    ASSERT_TRUE(xev.started());
    const quint32 events = foreignWindow(testsupport::Xev::title);
    ASSERT_NE(events, 0u);
    const QImage shown = screenOfWindow(picture);
    ASSERT_EQ(shown.size(), QSize(400, 300));

    // From the shortcut, in xev: the picture is pasted into xev, once.
    ASSERT_TRUE(activate(events));
    qsizetype reads = traced(catalogueRead);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+w")}));
    ASSERT_TRUE(searchAndReturn(reads, QStringLiteral("road pic")));
    expectSavedAsShown(waitForFile(1), shown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xev.pastes() >= 1; }, 5000)) << xev.events().constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == QByteArray::number(events); }, 5000));

    // The same window again from the repeat shortcut, as a second file.
    ASSERT_TRUE(deliveriesEnded(1));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}));
    expectSavedAsShown(waitForFile(2), shown);
    // The repeat's paste comes once xev has been in front for a moment after the file: a capture
    // started before it would take the focus and rightly give that paste up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return xev.pastes() >= 2; }, 5000)) << xev.events().constData();
    ASSERT_TRUE(deliveriesEnded(2));

    // From the tray menu's "Capture Window…".
    ASSERT_TRUE(activate(events));
    reads = traced(catalogueRead);
    ASSERT_TRUE(chooseFromTrayMenu(captureWindowRow));
    ASSERT_TRUE(searchAndReturn(reads, QStringLiteral("road pic")));
    expectSavedAsShown(waitForFile(3), shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return xev.pastes() >= 3; }, 5000)) << xev.events().constData();
    // Each capture pastes once: no second paste comes while the last one's could.
    EXPECT_FALSE(QTest::qWaitFor([&] { return xev.pastes() > 3; }, pasteDeadlineMs)) << xev.events().constData();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(RoadEndToEnd, TheFrontWindowAndAnAreaAreSavedAsTheScreenShowsThem)
{
    testsupport::ForeignClient logo(
        environment, QStringLiteral("xlogo"),
        {QStringLiteral("-geometry"), QStringLiteral("260x220+700+200"), QStringLiteral("-render")});
    ASSERT_TRUE(logo.started());
    const quint32 window = foreignWindow(QStringLiteral("xlogo"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(activate(window));
    const QImage shown = screenOfWindow(window);
    ASSERT_EQ(shown.size(), QSize(260, 220));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
    expectSavedAsShown(waitForFile(1), shown);
    ASSERT_TRUE(deliveriesEnded(1));
    ASSERT_TRUE(chooseFromTrayMenu(captureFrontRow));
    expectSavedAsShown(waitForFile(2), shown);
    ASSERT_TRUE(deliveriesEnded(2));

    // An area across the logo's edge and the desktop.
    const QImage screen = QImage::fromData(
                              outputOf(QStringLiteral("import"),
                                       {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}))
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindows(QStringLiteral("^Capture Area$")).isEmpty(); }, 10000));
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("650"), QStringLiteral("150"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("200"),
                 QStringLiteral("mousemove"), QStringLiteral("810"), QStringLiteral("290"), QStringLiteral("sleep"),
                 QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    expectSavedAsShown(waitForFile(3), screen.copy(650, 150, 160, 140));
}

} // namespace
