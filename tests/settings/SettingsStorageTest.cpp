/*
 * Drives the real settings window with mouse clicks and key events and checks that each choice
 * ends up in the program's models and in the stored defaults, with the platform underneath faked.
 * The fixture builds the models first, then the window over them; a test selects a pane, operates
 * a control, then compares the model, the stored value and what the pane shows. Some tests go the
 * other way and change a model or a fake, to see the window follow.
 */
#include "SettingsModels.h"
#include "capture/ScreenRecordingPermission.h"
#include "look/QuietSwitch.h"
#include "platform/Task.h"
#include "settings/AfterCaptureGroup.h"
#include "settings/CapturePane.h"
#include "settings/GeneralPane.h"
#include "settings/NotePositionGlyph.h"
#include "settings/OutputPane.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsRows.h"
#include "settings/ShortcutKeys.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using capture::CaptureFormat;
using prefs::HotKeys;
using settings::OutputPane;
using settings::PreferencesView;
using settings::SettingsPane;
using Action = HotKeys::Action;

namespace {

// What the settings window stores, where the program keeps it: the window over the program's own
// models, with the platform faked.
class SettingsOverModels : public testing::Test, protected SettingsModels {
protected:
    // The SettingsModels base is complete before this body runs, so the hot keys have been started
    // by the time the window is built. The exposure check is an EXPECT because the ASSERT macros
    // return from the function, which a constructor does not allow.
    SettingsOverModels()
    {
        view = std::make_unique<PreferencesView>(settings(), permission, QStringLiteral("0.1.0"), QIcon());
        view->resize(view->sizeHint());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    OutputPane& outputPane()
    {
        view->selectPane(SettingsPane::output);
        // Lets the newly selected pane be laid out, since the tests click its controls at their
        // real positions.
        QCoreApplication::processEvents();
        return *qobject_cast<OutputPane*>(view->paneContent());
    }

    void clickBackground()
    {
        QWidget* column = view->detailColumn();
        QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(column->width() / 2, column->height() - 40));
    }

    // The first check answers true at once, and the last callback drops its completion, so that
    // request is never answered and no test here may wait for one.
    capture::ScreenRecordingPermission permission{defaults, [] { return true; }, [] { return false; },
                                                  [](QObject*, capture::CaptureCompletion<platform::Done>) {}};
    // Declared last and therefore destroyed first, while the permission and the models it was
    // built from still exist.
    std::unique_ptr<PreferencesView> view;
};

TEST_F(SettingsOverModels, AFolderChosenInTheDialogAndJpegChosenInThePaneAreStoredForTheNextCapture)
{
    QTemporaryDir chosen;
    OutputPane& pane = outputPane();
    EXPECT_EQ(pane.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));

    // The click further down opens a modal dialog and does not return until the dialog closes. The
    // answer to the dialog is therefore queued beforehand and runs inside the dialog's own event
    // loop.
    platform::postQueued(qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(chosen.path());
        // QFileDialog makes accept() protected while QDialog has it public. The cast gets past
        // that, and since the function is virtual, the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(pane.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFolder.name), chosen.path());
    // The folder is compared in full here, unlike the short form "Pictures/Quillbox" that the row
    // shows before a choice is made.
    EXPECT_EQ(pane.folderRow()->detailLine()->text(), chosen.path());
    EXPECT_TRUE(view->warning().isEmpty());

    QTest::mouseClick(pane.formatButton(CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(prefs.format(), CaptureFormat::jpeg);
    EXPECT_EQ(defaults.stringValue(platform::stored::outputFormat.name), QStringLiteral("jpeg"));
    EXPECT_TRUE(pane.formatSelected(CaptureFormat::jpeg));
    EXPECT_FALSE(pane.formatSelected(CaptureFormat::png));
}

TEST_F(SettingsOverModels, BecomingActiveTakesUpAChangedPastePermissionOnceAndAnEqualOneNotAtAll)
{
    QSignalSpy published(&pasteAccess, &prefs::PasteAccess::allowedChanged);
    // The signal is emitted by hand, so the test does not depend on real window activation. The
    // fake still refuses posting, just as it did when paste access first asked, so there is
    // nothing to publish.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(published.count(), 0);

    // Changing the fake tells nobody; the next activation is what makes paste access look again.
    // The third activation then finds the value it already has and stays silent.
    pasteSystem.postingAllowed = true;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(pasteAccess.allowed());
    EXPECT_EQ(published.count(), 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(published.count(), 1);
}

TEST_F(SettingsOverModels, ABackgroundClickEndsASettingsRowsRecordingButNotTheSetupGuides)
{
    // A recording carries the identity of whoever began it. The two halves of this test differ
    // only in that identity, so the background click must look at it before ending anything.
    hotkeys.beginRecording(HotKeys::Recorder::settings(HotKeys::Action::captureArea));
    clickBackground();
    EXPECT_EQ(hotkeys.recording(), std::nullopt);

    hotkeys.beginRecording(HotKeys::Recorder::setup());
    clickBackground();
    EXPECT_EQ(hotkeys.recording(), std::optional(HotKeys::Recorder::setup()));
}

TEST_F(SettingsOverModels, EachRowRecordsItsOwnActionIntoTheProgramsHotKeysAndShowsTheirRefusal)
{
    layout.useUSLetters();
    // The window opens on the capture pane, so nothing has to be selected first.
    auto* pane = qobject_cast<settings::CapturePane*>(view->paneContent());
    ASSERT_NE(pane, nullptr);
    // Sends the key the way a keyboard would: the fake layout's offset is added to the code and
    // has to be taken off again by the recorder. Qt::Key_unknown makes sure the result comes from
    // the scan code and not from Qt's key.
    const auto press = [&](settings::ShortcutRow* row, quint32 code) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::ControlModifier | Qt::AltModifier,
                        code + layout.scanCodeOffset, 0, 0);
        QApplication::sendEvent(row->keys(), &event);
    };
    struct Case {
        Action action;
        const char* key;
        quint32 code;
    };
    const Case cases[] = {
        {Action::chooser, "shortcut.1", 38},
        {Action::repeatCapture, "shortcut.2", 40},
        {Action::captureFront, "shortcut.3", 37},
        {Action::captureArea, "shortcut.4", 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        settings::ShortcutRow* row = pane->shortcuts()->row(c.action);
        QTest::mouseClick(row->recordButton(), Qt::LeftButton);
        EXPECT_EQ(hotkeys.recording(), std::optional(HotKeys::Recorder::settings(c.action)));
        // No combination stays grabbed during a recording, so one that is already registered can
        // be pressed again as ordinary input.
        EXPECT_TRUE(hotKeySystem.grabs.empty());
        press(row, c.code);
        EXPECT_EQ(hotkeys.recording(), std::nullopt);
        // The flags are stored in decimal: 2304 is 0x900, the value for Ctrl with Alt that the
        // binding and the grab are compared with below. For the first case the stored text is
        // {"code":38,"flags":2304}.
        EXPECT_EQ(defaults.stringValue(QString::fromLatin1(c.key)),
                  QStringLiteral("{\"code\":%1,\"flags\":2304}").arg(c.code));
        EXPECT_EQ(hotkeys.bindings().at(c.action), (look::Shortcut{c.code, 0x900}));
        EXPECT_TRUE(hotKeySystem.isGrabbed(c.code, 0x900));
    }

    // The window list's J now belongs to it; the area row cannot take it.
    settings::ShortcutRow* area = pane->shortcuts()->row(Action::captureArea);
    QTest::mouseClick(area->recordButton(), Qt::LeftButton);
    press(area, 38);
    EXPECT_EQ(area->row()->text()->detailLine()->text(), HotKeys::description(HotKeys::RegistrationError::conflict));
    // A refusal leaves the recording open, so the user can try another combination straight away.
    EXPECT_TRUE(hotkeys.recording().has_value());
}

TEST_F(SettingsOverModels, TheAfterCaptureChoicesAreStoredUnderTheirKeys)
{
    auto* pane = qobject_cast<settings::CapturePane*>(view->paneContent());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->afterCapture()->positionButton(prefs::NotePosition::center), Qt::LeftButton);
    EXPECT_EQ(prefs.notePosition(), prefs::NotePosition::center);
    EXPECT_EQ(defaults.stringValue(platform::stored::notePosition.name), QStringLiteral("center"));
    QTest::mouseClick(pane->afterCapture()->confirmationSwitch(), Qt::LeftButton);
    EXPECT_FALSE(prefs.confirmation());
    // The models start with posting not allowed. The wish to paste is stored all the same, and the
    // group reports that it is waiting for access.
    QTest::mouseClick(pane->afterCapture()->pasteSwitch(), Qt::LeftButton);
    EXPECT_TRUE(prefs.pasteIntoOrigin());
    EXPECT_TRUE(pane->afterCapture()->waitingForAccess());
}

TEST_F(SettingsOverModels, TheGeneralPaneWritesThroughTheLoginItemTheUsageReporterAndTheUpdater)
{
    view->selectPane(SettingsPane::general);
    auto* pane = view->generalPane();
    ASSERT_NE(pane, nullptr);
    // Delivers the events queued by showing the pane before their effects are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(defaults.boolValue(platform::stored::usageExplained.name), true);
    EXPECT_EQ(checkIns, 1) << "showing the pane explains the statistics and checks in";
    view->selectPane(SettingsPane::capture);
    view->selectPane(SettingsPane::general);
    // Fetched again, because the pane may have been rebuilt while another one was shown; the
    // earlier pointer must not be relied on.
    pane = view->generalPane();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(checkIns, 1) << "the second showing sends nothing";

    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    EXPECT_EQ(loginItem.requests, std::vector<bool>{true});
    EXPECT_TRUE(pane->loginSwitch()->isOn());
    // From here on the fake login item fails. The switch has to show the real state again, and the
    // reason goes to the window's warning.
    loginItem.failure = platform::LoginItemError{QStringLiteral("Could not write the autostart entry.")};
    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pane->loginSwitch()->isOn()) << "springs back to what the system says";
    EXPECT_EQ(view->warning(), QStringLiteral("Could not write the autostart entry."));

    QTest::mouseClick(pane->usageSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(platform::stored::shareUsage.name), false);
    EXPECT_EQ(pane->usageRow()->detailLine()->text(), settings::GeneralPane::usageOffText);

    // The starting state is asserted because a click only toggles: from "off" it would store the
    // opposite of what is checked next.
    ASSERT_TRUE(pane->checksSwitch()->isOn());
    QTest::mouseClick(pane->checksSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(platform::stored::automaticUpdateChecks.name), false);
    EXPECT_FALSE(pane->downloadsSwitch()->isEnabled());
    // Changed in the updater itself and not through the switch, so the downloads switch can only
    // be enabled again by listening to the updater.
    updates.setAutomaticallyChecks(true);
    EXPECT_TRUE(pane->downloadsSwitch()->isEnabled()) << "follows the updater's notice";
    ASSERT_FALSE(pane->downloadsSwitch()->isOn());
    QTest::mouseClick(pane->downloadsSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(platform::stored::automaticUpdateDownloads.name), true);
    EXPECT_TRUE(pane->downloadsSwitch()->isOn());
}

} // namespace
