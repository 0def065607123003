#include "e2e/RunningProgram.h"
#include "support/NearColor.h"
#include "x11support/XServer.h"

#include <QColor>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ScreenCase {
    QSize screen;
    bool scrolls;
};

// The settings window as a user opens it on a screen of one size (an X server of that size with its
// window manager and a panel along the top that holds the tray), on its General pane.
class SettingsOnScreen : public testsupport::RunningProgram, public testing::WithParamInterface<ScreenCase> {
protected:
    void beforeStart() override
    {
        ASSERT_TRUE(ownScreen.start(GetParam().screen.width(), GetParam().screen.height()))
            << ownScreen.error().toStdString();
        ASSERT_TRUE(ownScreen.startTray(true)) << ownScreen.error().toStdString();
        // The program reads the work area the panel leaves once it is there.
        const QByteArray workArea = QByteArray(", 32, ") + QByteArray::number(GetParam().screen.width()) + ", "
                                    + QByteArray::number(GetParam().screen.height() - 32);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ownScreen
                    .run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
                    .contains(workArea);
            },
            10000));
        environment.insert(QStringLiteral("DISPLAY"), ownScreen.display());
        storeDefaults(pastFirstLaunch());
    }

    testsupport::XServer ownScreen;
};

TEST_P(SettingsOnScreen, TheGeneralPaneShowsWholeOrScrollsWithABarThatShows)
{
    // A later start opens the settings.
    EXPECT_EQ(startAgain({}).first, 0);
    ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Settings$")));
    const QByteArray id = visibleWindows(QStringLiteral("^Quillbox Settings$")).value(0);
    const QSize size = windowSize(id);
    // The window and the title bar above it on the screen, as X places its client area.
    const QByteArray info = outputOf(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id)});
    const qsizetype yAt = info.indexOf("Absolute upper-left Y:");
    ASSERT_GE(yAt, 0) << info.constData();
    const int top = info.mid(yAt + 22, info.indexOf('\n', yAt) - yAt - 22).trimmed().toInt();
    EXPECT_GE(top, 32 + 20) << "below the panel, with room for the title bar";
    EXPECT_LE(top + size.height(), GetParam().screen.height());

    // The sidebar's third entry, General: 24 points down, 36 high each, 2 apart.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(id),
                         QStringLiteral("100"), QString::number(24 + 2 * 38 + 18), QStringLiteral("sleep"),
                         QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")}));
    QImage shot;
    ASSERT_TRUE(steady([&] { return shot = screenOfWindow(id.toUInt()); }));
    ASSERT_EQ(shot.size(), size);

    // The pane's column ends 28 points before the window's edge; a scroll bar takes its last 10.
    // The rows of its face: those that stand out from the pane's background.
    const auto face = [&](const QImage& picture) {
        const int barX = size.width() - 28 - 5;
        const QColor background = picture.pixelColor(size.width() - 8, size.height() / 2);
        struct {
            int top = -1, rows = 0;
            double contrast = 1;
        } found;
        for (int y = 0; y < size.height(); ++y) {
            const double c = testsupport::contrast(picture.pixelColor(barX, y), background);
            if (c > 1.5) {
                found.top = found.rows++ ? found.top : y;
                found.contrast = std::max(found.contrast, c);
            }
        }
        return found;
    };
    const auto bar = face(shot);
    if (GetParam().scrolls) {
        EXPECT_GE(bar.rows, 32) << "a bar's face";
        EXPECT_GE(bar.contrast, 3.0) << "that shows on the pane";
        // Rolled down, the face goes down with the pane.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(id),
                             QStringLiteral("500"), QString::number(size.height() / 2), QStringLiteral("click"),
                             QStringLiteral("--repeat"), QStringLiteral("10"), QStringLiteral("--delay"),
                             QStringLiteral("30"), QStringLiteral("5")}));
        ASSERT_TRUE(steady([&] { return shot = screenOfWindow(id.toUInt()); }));
        EXPECT_GT(face(shot).top, bar.top);
    } else {
        EXPECT_EQ(bar.rows, 0) << "no scroll bar: the pane shows whole";
        const QString read = textIn(shot);
        for (const char* text : {"Open Quillbox at login", "Share usage statistics", "Walk through setup again",
                                 "Write to Ozry", "read every message"})
            EXPECT_TRUE(read.contains(QLatin1String(text))) << text << " in: " << read.toStdString();
    }
}

// A desktop of 1200 rows has room for the whole pane; one of 768, with its panel and the window's
// title bar, does not.
INSTANTIATE_TEST_SUITE_P(Screens, SettingsOnScreen,
                         testing::Values(ScreenCase{{1920, 1200}, false}, ScreenCase{{1366, 768}, true}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             return std::string("Screen") + std::to_string(info.param.screen.width()) + "x"
                                    + std::to_string(info.param.screen.height());
                         });

} // namespace
