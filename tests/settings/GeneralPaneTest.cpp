/*
 * Checks the General page of the settings window: its layout, its texts and what its controls do.
 * Most tests open a window through one helper, then click a control and read both the pane and the
 * model behind it, so a switch that moved without storing anything would fail. Within a test the
 * cases of a table share one model, so what one case stored is still there for the next. The
 * feedback picture is state outside the fixture, which puts it back after each test.
 */
#include "settings/GeneralPane.h"
#include "SettingsWindowFixture.h"
#include "look/OzryPhoto.h"
#include "look/QuietSwitch.h"
#include "look/UsageInfoButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace settings;

namespace {

class GeneralPaneWindow : public SettingsWindow {
protected:
    // The picture path is set through a static function and outlives the fixture. One test points
    // it into a temporary directory that is deleted with the test, so without this reset later
    // tests would look for a file that is gone.
    ~GeneralPaneWindow() override { look::OzryPhoto::usePicture(look::OzryPhoto::resourcePath); }

    // Running the events after the selection lets pending show and layout work finish, so callers
    // can measure and count at once. The pane belongs to the window now in view, so each further
    // opening needs a new reference.
    GeneralPane& openGeneral(const QString& version = QStringLiteral("1.4.2"))
    {
        open(version).selectPane(SettingsPane::general);
        QCoreApplication::processEvents();
        return *view->generalPane();
    }

    static QString detail(const GeneralPane& pane) { return pane.usageRow()->detailLine()->text(); }
};

TEST_F(GeneralPaneWindow, OnlyReallyShowingThePaneExplainsTheStatisticsAndChecksInTheFirstTime)
{
    enum class Way { selected, openedOnIt, openedOnAnotherPaneAndShownAgain, pageHiddenAndShown, selectedAgain };
    struct Case {
        const char* name;
        bool explainedBefore;
        Way way;
        bool explainedAfter;
        int checkIns;
    };
    // Only a real show counts: the first one sets the flag and checks in once, and a pane already
    // explained adds no check-in. In the last case the pane is selected, left, selected again and
    // clicked, and the count still ends at 1.
    const Case cases[] = {
        {"selecting it in the open window", false, Way::selected, true, 1},
        {"a window opened on it explains it once it is shown", false, Way::openedOnIt, true, 1},
        {"a window on the Capture pane hidden and shown again", false, Way::openedOnAnotherPaneAndShownAgain, false, 0},
        {"the page hidden and shown inside the window", false, Way::pageHiddenAndShown, false, 0},
        {"already explained", true, Way::selected, true, 0},
        {"selected a second time", false, Way::selectedAgain, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model. The first ends with the flag set, so without this reset the
        // second would start as already explained and count 0 check-ins instead of 1.
        model.defaults.setValue(platform::stored::usageExplained, c.explainedBefore);
        model.defaults.remove(platform::stored::usageSchedule);
        model.checkIns = 0;
        switch (c.way) {
        case Way::selected: openGeneral(); break;
        // Built by hand because the selection has to come before the first show(): the check
        // between the two proves that selecting alone, in a window not yet on screen, does not
        // check in.
        case Way::openedOnIt:
            view = std::make_unique<PreferencesView>(model.settings(), *permission, QStringLiteral("1.4.2"), QIcon());
            view->selectPane(SettingsPane::general);
            QCoreApplication::processEvents();
            EXPECT_EQ(model.checkIns, 0) << "nothing is on screen yet";
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            break;
        case Way::openedOnAnotherPaneAndShownAgain:
            open();
            view->hide();
            view->show();
            break;
        case Way::pageHiddenAndShown:
            openGeneral();
            // Forgotten on purpose, so that a show of the page that wrongly counted would show.
            QCoreApplication::processEvents();
            // The events above run before the reset, so anything still pending from the first
            // opening is counted by then and cannot be mistaken for the hide and show below.
            model.defaults.setValue(platform::stored::usageExplained, false);
            model.defaults.remove(platform::stored::usageSchedule);
            model.checkIns = 0;
            // The pane is hidden by its own call, so showing the scroll area around it leaves it
            // hidden and only its own show() brings it back. That is a genuine show of the page
            // which still must not count.
            view->generalPane()->hide();
            view->paneContent()->hide();
            view->paneContent()->show();
            view->generalPane()->show();
            break;
        case Way::selectedAgain:
            openGeneral();
            view->selectPane(SettingsPane::capture);
            view->selectPane(SettingsPane::general);
            QTest::mouseClick(view->sidebarEntry(SettingsPane::general), Qt::LeftButton);
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(model.usage.explained(), c.explainedAfter);
        EXPECT_EQ(model.checkIns, c.checkIns);
    }
}

TEST_F(GeneralPaneWindow, TheGroupsComeInOrderWithThePrivacyNoteRightUnderItsPlate)
{
    GeneralPane& pane = openGeneral();
    QStringList titles;
    int lastTop = -1;
    for (SettingsGroup* group : pane.groups()) {
        ASSERT_NE(group->header(), nullptr);
        titles << static_cast<LineLabel*>(group->header())->text();
        const int top = group->mapTo(&pane, QPoint(0, 0)).y();
        EXPECT_GT(top, lastTop) << titles.last().toStdString();
        lastTop = top;
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("Startup"), QStringLiteral("Privacy"), QStringLiteral("Updates"),
                                   QStringLiteral("Setup guide"), QStringLiteral("Feedback")}));

    // Index 1 is Privacy, by the order checked just before. The point at y = height is the first
    // row below the plate, so equality means the note starts there with no gap and no overlap.
    const QWidget* plate = pane.groups()[1]->plate();
    EXPECT_EQ(pane.privacyNote()->mapTo(&pane, QPoint(0, 0)).y(), plate->mapTo(&pane, QPoint(0, plate->height())).y());
    EXPECT_TRUE(pane.privacyNote()->findChild<QAbstractButton*>() == nullptr) << "the note has no link";
    EXPECT_EQ(pane.privacyNote()->linkButton(), nullptr);

    // Startup and Updates: 56-point rows, the update rows split by dividers.
    EXPECT_GE(pane.loginSwitch()->parentWidget()->height(), 56);
    EXPECT_EQ(pane.groups()[2]->plate()->findChildren<RowDivider*>().size(), 2u);
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge: an area at
// y 0 and 500 high has bottom 499. A scroll bar maximum of 0 means nothing is cut off, as a taller
// pane would leave a range to scroll.
TEST_F(GeneralPaneWindow, ThePaneShowsWholeInAllTheHeightTheColumnHasAboveItsBottomSpace)
{
    GeneralPane& pane = openGeneral();
    auto* scroll = qobject_cast<QScrollArea*>(view->paneContent());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), &pane);
    // The column's bottom inset of 20 and the spacer's 12 stay below it.
    EXPECT_EQ(scroll->geometry().bottom() + 1, view->detailColumn()->height() - 20 - 12);
    // The window is as tall as the pane on a screen that leaves room for it (800 points here).
    EXPECT_EQ(pane.height(), scroll->viewport()->height());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

// Checks both directions: a click goes through the usage reporter into the stored defaults, and a
// change made on the reporter comes back to the switch and the text, with no turn of the event
// loop in between.
TEST_F(GeneralPaneWindow, TheUsageDetailFollowsTheSwitchAtOnce)
{
    GeneralPane& pane = openGeneral();
    EXPECT_TRUE(pane.usageSwitch()->isOn());
    EXPECT_EQ(detail(pane), GeneralPane::usageOnText);
    QTest::mouseClick(pane.usageSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.usage.enabled());
    EXPECT_EQ(detail(pane), QStringLiteral("Off. Quillbox sends nothing."));
    EXPECT_FALSE(model.defaults.value(platform::stored::shareUsage)) << "the switch stores through the reporter";

    model.usage.setEnabled(true);
    EXPECT_TRUE(pane.usageSwitch()->isOn()) << "follows a change made elsewhere";
    EXPECT_EQ(detail(pane), GeneralPane::usageOnText);

    // The row: its title with the information button, which opens below and leaves out where to change it.
    EXPECT_EQ(pane.usageRow()->titleLine()->text(), QStringLiteral("Share usage statistics"));
    EXPECT_EQ(pane.usageSwitch()->accessibleName(), QStringLiteral("Share usage statistics"));
    EXPECT_EQ(pane.usageRow()->detailLine()->elideMode(), Qt::ElideRight);
    ASSERT_NE(pane.usageInfo(), nullptr);
    EXPECT_EQ(pane.usageInfo()->parentWidget(), pane.usageRow());
}

TEST_F(GeneralPaneWindow, TurningAutomaticChecksOffDisablesTheDownloadSwitchAtOnceKeepingItsValue)
{
    model.updates.setAutomaticallyDownloads(true);
    GeneralPane& pane = openGeneral();
    EXPECT_TRUE(pane.downloadsSwitch()->isEnabled());

    QTest::mouseClick(pane.checksSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.updates.automaticallyChecks());
    EXPECT_FALSE(pane.downloadsSwitch()->isEnabled());
    EXPECT_TRUE(pane.downloadsSwitch()->isOn());
    // Qt delivers no mouse clicks to a disabled widget, so the stored choice stays true. The same
    // click at the end, with checks on again, must turn it to false, which shows that the switch
    // works again.
    QTest::mouseClick(pane.downloadsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model.updates.automaticallyDownloads()) << "a disabled switch takes no click";

    QTest::mouseClick(pane.checksSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model.updates.automaticallyChecks());
    EXPECT_TRUE(pane.downloadsSwitch()->isEnabled());
    QTest::mouseClick(pane.downloadsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.updates.automaticallyDownloads());
}

TEST_F(GeneralPaneWindow, ACopyThatDoesNotCheckShowsItsUpdateSwitchesOffAndDisabledWithTheReason)
{
    // Both choices are stored as on, so a switch that reads off below is off because of the
    // missing service and not because of what is stored.
    model.updates.setAutomaticallyChecks(true);
    model.updates.setAutomaticallyDownloads(true);
    // The same stored choices, read by a copy without a service.
    services::UpdateService offline{model.defaults, model.clock, QStringLiteral("211"), QStringLiteral("1.211"), {}};
    const settings::SettingsModel withService = model.settings();
    const settings::SettingsModel withoutService{model.prefs, model.pasteAccess, model.hotkeys, model.usage,
                                                 offline,     model.clock,       model.clicks};
    struct Case {
        const char* name;
        const settings::SettingsModel& model;
        bool on;
        QString detail;
    };
    for (const Case& c : {Case{"with a service", withService, true, QString()},
                          Case{"without one", withoutService, false, UpdateRows::doesNotCheckText}}) {
        SCOPED_TRACE(c.name);
        GeneralPane pane(c.model, QStringLiteral("1.211"), {});
        for (look::QuietSwitch* toggle : {pane.checksSwitch(), pane.downloadsSwitch()}) {
            SCOPED_TRACE(toggle->accessibleName().toStdString());
            EXPECT_EQ(toggle->isOn(), c.on);
            EXPECT_EQ(toggle->isEnabled(), c.on);
        }
        auto* checksRow = qobject_cast<SettingsRow*>(pane.checksSwitch()->parentWidget());
        ASSERT_NE(checksRow, nullptr);
        EXPECT_EQ(checksRow->text()->detailLine()->text(), c.detail);
        // No window is shown for this pane, so isVisible() would be false in both cases.
        // isVisibleTo() asks instead whether the line would show if its row did.
        EXPECT_EQ(checksRow->text()->detailLine()->isVisibleTo(checksRow), !c.detail.isEmpty());
        EXPECT_TRUE(pane.checkNowButton()->isEnabled()) << "Check now… says why itself";
    }
    EXPECT_TRUE(model.updates.automaticallyChecks()) << "nothing stored is rewritten";
    EXPECT_TRUE(model.updates.automaticallyDownloads());
}

TEST_F(GeneralPaneWindow, ARefusedLoginChangeShowsItsReasonAndTheSwitchSpringsBack)
{
    GeneralPane& pane = openGeneral();
    const QString reason = QStringLiteral("The autostart folder is not writable.");
    // With this set the fake refuses the change but still records the request: requests holds the
    // one attempt to turn login on, although the switch ends up off again.
    model.loginItem.failure = platform::LoginItemError{reason};
    QTest::mouseClick(pane.loginSwitch(), Qt::LeftButton);
    EXPECT_EQ(model.loginItem.requests, std::vector<bool>{true});
    EXPECT_FALSE(pane.loginSwitch()->isOn());
    EXPECT_EQ(view->warning(), reason);
    EXPECT_TRUE(view->warningLine()->isVisible());
    EXPECT_EQ(view->warningLine()->text(), reason);

    // A change that goes through leaves the warning line as it was.
    model.loginItem.failure.reset();
    QTest::mouseClick(pane.loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model.prefs.atLogin());
    EXPECT_TRUE(pane.loginSwitch()->isOn());
    EXPECT_EQ(view->warning(), reason);
}

TEST_F(GeneralPaneWindow, TheVersionRowReadsTheVersionOrTheWordAlone)
{
    for (const QString& version : {QStringLiteral("1.4.2"), QString()}) {
        SCOPED_TRACE(version.toStdString());
        GeneralPane& pane = openGeneral(version);
        EXPECT_EQ(pane.versionRow()->titleLine()->text(), QStringLiteral("Version ") + version);
    }
}

TEST_F(GeneralPaneWindow, EachButtonRunsItsOwnAction)
{
    int restarts = 0, writes = 0;
    open();
    view->restartSetup = [&] { ++restarts; };
    view->writeToOzry = [&] { ++writes; };
    view->selectPane(SettingsPane::general);
    GeneralPane& pane = *view->generalPane();
    struct Case {
        QAbstractButton* button;
        const char* label;
        // Running totals, not counts for one click. After Restart… the checks are still 1 and the
        // writes still 0, so a button that also set off another's action would leave a total too
        // high.
        int checks, restarts, writes;
    };
    for (const Case& c :
         {Case{pane.checkNowButton(), "Check now…", 1, 0, 0}, Case{pane.restartButton(), "Restart…", 1, 1, 0},
          Case{pane.writeButton(), "Write…", 1, 1, 1}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.label));
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(model.feedFetches, c.checks);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(GeneralPaneWindow, TheFeedbackRowBeginsWithThePhotoPadded14OrWithItsTextsPadded16)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("maker.png"));
    QImage face(68, 68, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(picture));

    struct Case {
        const char* name;
        QString path;
        bool photo;
        int firstItemX;
    };
    for (const Case& c : {Case{"with the maker's picture", picture, true, 14},
                          Case{"without it", dir.filePath(QStringLiteral("missing.png")), false, 16}}) {
        SCOPED_TRACE(c.name);
        look::OzryPhoto::usePicture(c.path);
        GeneralPane& pane = openGeneral();
        QWidget* row = pane.feedbackRow();
        EXPECT_EQ(pane.photo() != nullptr, c.photo);
        EXPECT_GE(row->height(), 64);
        auto* title = row->findChild<LineLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Write to Ozry"));
        const int titleX = title->mapTo(row, QPoint(0, 0)).x();
        if (c.photo) {
            EXPECT_EQ(pane.photo()->x(), c.firstItemX);
            EXPECT_EQ(pane.photo()->size(), QSize(34, 34));
            // 14 of padding, 34 of photo and a gap of 12 put the title at x = 60; without a photo
            // the title itself comes first, at 16.
            EXPECT_EQ(titleX, c.firstItemX + 34 + 12);
        } else {
            EXPECT_EQ(titleX, c.firstItemX);
        }
        // right() is the last column inside the button, hence the - 1: in a row 500 wide, a last
        // column of 485 leaves 500 - 485 - 1 = 14.
        EXPECT_EQ(row->width() - pane.writeButton()->geometry().right() - 1, 14);
    }
}

} // namespace
