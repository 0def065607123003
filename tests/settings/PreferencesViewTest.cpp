/*
 * Checks the settings window as a whole: the pane it opens on, moving between panes in the
 * sidebar, the warning line, the footer, its colours, and what it does when the program becomes
 * active. Each test opens the window through the shared fixture and then reads it, in some tests
 * together with the model behind it. Activation is imitated by emitting the application's own
 * signal, so no real change of focus is needed.
 */
#include "settings/PreferencesView.h"
#include "SettingsWindowFixture.h"
#include "settings/OutputPane.h"
#include "settings/SettingsRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace settings;
using platform::ColorScheme;

namespace {

TEST_F(SettingsWindow, OpensOnTheCapturePaneWithoutAWarningAt840WideAndAtLeast540High)
{
    PreferencesView& v = open();
    EXPECT_EQ(v.pane(), SettingsPane::capture);
    EXPECT_TRUE(v.warning().isEmpty());
    EXPECT_FALSE(v.warningLine()->isVisible());
    EXPECT_EQ(v.width(), 840);
    EXPECT_GE(v.height(), 540);
    EXPECT_TRUE(v.sidebarEntry(SettingsPane::capture)->isChecked());
    EXPECT_FALSE(v.sidebarEntry(SettingsPane::output)->isChecked());
    // The sidebar entries, top to bottom, in the panes' order.
    EXPECT_LT(v.sidebarEntry(SettingsPane::capture)->y(), v.sidebarEntry(SettingsPane::output)->y());
    EXPECT_LT(v.sidebarEntry(SettingsPane::output)->y(), v.sidebarEntry(SettingsPane::general)->y());
    EXPECT_EQ(v.detailColumn()->x(), PreferencesView::sidebarWidth);
}

TEST_F(SettingsWindow, ASidebarClickSwitchesThePaneAndClearsTheWarningAlsoOnTheSelectedEntry)
{
    PreferencesView& v = open();
    QWidget* capturePane = v.paneContent();
    v.setWarning(QStringLiteral("The folder could not be kept."));
    EXPECT_TRUE(v.warningLine()->isVisible());
    QTest::mouseClick(v.sidebarEntry(SettingsPane::capture), Qt::LeftButton);
    EXPECT_EQ(v.pane(), SettingsPane::capture);
    EXPECT_TRUE(v.sidebarEntry(SettingsPane::capture)->isChecked());
    EXPECT_TRUE(v.warning().isEmpty());
    EXPECT_FALSE(v.warningLine()->isVisible());
    // The same widget as before: a click on the selected entry clears the warning but does not
    // build the pane anew.
    EXPECT_EQ(v.paneContent(), capturePane);

    v.setWarning(QStringLiteral("The folder could not be kept."));
    QTest::mouseClick(v.sidebarEntry(SettingsPane::output), Qt::LeftButton);
    EXPECT_EQ(v.pane(), SettingsPane::output);
    EXPECT_NE(qobject_cast<OutputPane*>(v.paneContent()), nullptr);
    EXPECT_TRUE(v.sidebarEntry(SettingsPane::output)->isChecked());
    EXPECT_FALSE(v.sidebarEntry(SettingsPane::capture)->isChecked());
    EXPECT_TRUE(v.warning().isEmpty());

    QTest::mouseClick(v.sidebarEntry(SettingsPane::general), Qt::LeftButton);
    EXPECT_EQ(v.pane(), SettingsPane::general);
    // Leaving a pane takes it out of the window and does not merely hide it, so a pointer to it
    // must not be kept across a switch.
    EXPECT_EQ(v.findChildren<OutputPane*>().size(), 0);
}

TEST_F(SettingsWindow, TheFooterShowsTheVersionAndJustTheWordWhenThereIsNone)
{
    open(QStringLiteral("1.4.2"));
    EXPECT_EQ(shownText("version"), QStringLiteral("Version 1.4.2"));
    open(QString());
    EXPECT_EQ(shownText("version"), QStringLiteral("Version "));
}

TEST_F(SettingsWindow, AnAppearanceSwitchRecoloursTheOpenWindow)
{
    PreferencesView& v = open();
    v.selectPane(SettingsPane::output);
    QCoreApplication::processEvents();
    auto* pane = qobject_cast<OutputPane*>(v.paneContent());
    ASSERT_NE(pane, nullptr);
    // The three points are taken once and read in both schemes: 10 in from the column's corner,
    // near the sidebar's left edge 80 above the bottom, and the middle of the plate 2 below its
    // top.
    const QPoint detail = v.detailColumn()->geometry().topLeft() + QPoint(10, 10);
    const QPoint sidebar(5, v.height() - 80);
    const QWidget* plate = pane->findChild<SettingsGroup*>()->plate();
    const QPoint onPlate = plate->mapTo(&v, QPoint(plate->width() / 2, 2));

    struct Case {
        ColorScheme scheme;
        QRgb detail, sidebar, plate;
    };
    // Dark comes first and light second, so at least the second case is a real change, whichever
    // scheme the window opened in.
    for (const Case& c : {Case{ColorScheme::dark, 0x15191D, 0x101316, 0x1E242A},
                          Case{ColorScheme::light, 0xFFFFFF, 0xEEF2F4, 0xF2F4F6}}) {
        SCOPED_TRACE(int(c.scheme));
        appearance.setScheme(c.scheme);
        // The repaint reaches the screen on a later turn of the event loop, and not every part on
        // the same one.
        QImage image;
        (void)QTest::qWaitFor(
            [&] {
                image = onScreen();
                return QColor(image.pixel(detail)) == QColor::fromRgb(c.detail)
                       && QColor(image.pixel(sidebar)) == QColor::fromRgb(c.sidebar)
                       && QColor(image.pixel(onPlate)) == QColor::fromRgb(c.plate);
            },
            5000);
        // The result of the wait is not used: if 5 seconds were not enough, these three checks
        // tell which part kept the wrong colour. Going through QColor ignores the alpha, which the
        // table's values leave at 0.
        EXPECT_EQ(QColor(image.pixel(detail)), QColor::fromRgb(c.detail));
        EXPECT_EQ(QColor(image.pixel(sidebar)), QColor::fromRgb(c.sidebar));
        EXPECT_EQ(QColor(image.pixel(onPlate)), QColor::fromRgb(c.plate));
    }
}

TEST_F(SettingsWindow, PermissionsAreReadWhenShownAndWhenTheProgramBecomesActiveWithoutRewritingAnEqualValue)
{
    QSignalSpy pasteWrites(&model.pasteAccess, &prefs::PasteAccess::allowedChanged);
    model.pasteSystem.postingAllowed = true;
    open();
    // Opening may read the permission more than once, so the later checks count from here.
    const int shown = preflights;
    EXPECT_GE(shown, 1);
    EXPECT_TRUE(model.pasteAccess.allowed());
    EXPECT_EQ(pasteWrites.count(), 1);

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(preflights, shown + 1);
    EXPECT_EQ(pasteWrites.count(), 1);

    model.pasteSystem.postingAllowed = false;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(preflights, shown + 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(model.pasteAccess.allowed());
    // Each activation reads the permission, but a signal comes only when the value changes. The
    // first came on opening, the activation that found true again added none, and the change from
    // true to false makes the second.
    EXPECT_EQ(pasteWrites.count(), 2);
}

TEST_F(SettingsWindow, AClickOnTheBackgroundEndsOnlyASettingsRecordingAndNotAClickOnAControl)
{
    PreferencesView& v = open();
    v.selectPane(SettingsPane::output);
    QWidget* column = v.detailColumn();
    const QPoint empty(column->width() / 2, column->height() - 40);

    using Recorder = prefs::HotKeys::Recorder;
    model.hotkeys.beginRecording(Recorder::setup());
    QTest::mouseClick(column, Qt::LeftButton, {}, empty);
    EXPECT_EQ(model.hotkeys.recording(), Recorder::setup()) << "the setup guide's recording is not the window's";
    model.hotkeys.endRecording(Recorder::setup());

    const Recorder row = Recorder::settings(prefs::HotKeys::Action::captureArea);
    model.hotkeys.beginRecording(row);
    auto* pane = qobject_cast<OutputPane*>(v.paneContent());
    // The click does its own work, storing JPEG, and leaves the recording alone; the click on the
    // bare column further down is what ends it.
    QTest::mouseClick(pane->formatButton(capture::CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(model.hotkeys.recording(), row);
    EXPECT_EQ(model.prefs.format(), capture::CaptureFormat::jpeg);

    QTest::mouseClick(column, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(model.hotkeys.recording());
}

} // namespace
