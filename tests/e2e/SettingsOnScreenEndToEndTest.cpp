#include "e2e/RunningProgram.h"
#include "x11support/XServer.h"

#include <QColor>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ScreenCase {
    QSize screen;
    bool scrolls;
};

// WCAG's contrast of two colours: 1 for the same, 21 for black on white.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The settings window as a user opens it on a screen of one size (an X server of that size with its
// window manager), on its General pane.
class SettingsOnScreen : public testsupport::RunningProgram, public testing::WithParamInterface<ScreenCase> {
protected:
    void beforeStart() override
    {
        ASSERT_TRUE(ownScreen.start(GetParam().screen.width(), GetParam().screen.height()))
            << ownScreen.error().toStdString();
        environment.insert(QStringLiteral("DISPLAY"), ownScreen.display());
        storeDefaults(pastFirstLaunch());
    }

    testsupport::XServer ownScreen;
};

TEST_P(SettingsOnScreen, TheGeneralPaneShowsWholeOrScrollsWithABarThatShows)
{
    ASSERT_EQ(environment.value(QStringLiteral("DISPLAY")), ownScreen.display());
    // A later start opens the settings.
    EXPECT_EQ(startAgain({}).first, 0);
    ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Settings$")));
    const QByteArray id = visibleWindows(QStringLiteral("^Quillbox Settings$")).value(0);
    const QSize size = windowSize(id);
    // The window and the title bar above it on the screen, as X places its client area.
    const QByteArray info = outputOf(QStringLiteral("xwininfo"), {"-id", QString::fromLatin1(id)});
    const qsizetype yAt = info.indexOf("Absolute upper-left Y:");
    ASSERT_GE(yAt, 0) << info.constData();
    const int top = info.mid(yAt + 22, info.indexOf('\n', yAt) - yAt - 22).trimmed().toInt();
    EXPECT_GT(top, 0);
    EXPECT_LE(top + size.height(), GetParam().screen.height());

    // The sidebar's third entry, General: 24 points down, 36 high each, 2 apart.
    ASSERT_TRUE(xdotool({"mousemove", "--window", QString::fromLatin1(id), "100", QString::number(24 + 2 * 38 + 18),
                         "sleep", "0.3", "click", "1"}));
    QImage shot;
    ASSERT_TRUE(steady([&] { return shot = screenOfWindow(id.toUInt()); }));
    ASSERT_EQ(shot.size(), size);

    // The pane's column ends 28 points before the window's edge; a scroll bar takes its last 10.
    const int barX = size.width() - 28 - 5;
    const QColor background = shot.pixelColor(size.width() - 8, size.height() / 2);
    int faceRows = 0;
    double faceContrast = 1;
    for (int y = 0; y < size.height(); ++y) {
        const double c = contrast(shot.pixelColor(barX, y), background);
        if (c > 1.5) {
            ++faceRows;
            faceContrast = std::max(faceContrast, c);
        }
    }
    if (GetParam().scrolls) {
        EXPECT_GE(faceRows, 32) << "a bar's face";
        EXPECT_GE(faceContrast, 2.5) << "that shows on the pane";
        // Rolled down, the last group comes into view.
        ASSERT_TRUE(xdotool({"mousemove", "--window", QString::fromLatin1(id), "500",
                             QString::number(size.height() / 2), "click", "--repeat", "10", "--delay", "30", "5"}));
        ASSERT_TRUE(steady([&] { return shot = screenOfWindow(id.toUInt()); }));
    } else {
        EXPECT_EQ(faceRows, 0) << "no scroll bar: the pane shows whole";
    }
    const QString read = textIn(shot);
    EXPECT_TRUE(read.contains(QStringLiteral("Write to Ozry"))) << read.toStdString();
    if (!GetParam().scrolls) {
        EXPECT_TRUE(read.contains(QStringLiteral("Open Quillbox at login"))) << read.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SettingsOnScreen,
                         testing::Values(ScreenCase{{1920, 1200}, false}, ScreenCase{{1366, 768}, false},
                                         ScreenCase{{1280, 720}, true}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             return std::string("Screen") + std::to_string(info.param.screen.width()) + "x"
                                    + std::to_string(info.param.screen.height());
                         });

} // namespace
