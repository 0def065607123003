/*
 * Runs the real preferences, hotkeys, paste access and settings window together over fake platform
 * services. Mouse clicks and application signals go in at the top, and the tests read the result
 * from the models, the fake defaults and the pane's own texts. The fixture's objects refer to one
 * another, so the order of its members and of its constructor's steps matters.
 */
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeGlobalHotKeys.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePasteTargetSystem.h"
#include "fakes/FakePointerWatch.h"
#include "platform/Task.h"
#include "settings/OutputPane.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsRows.h"
#include "shell/HotKeys.h"
#include "shell/PasteAccess.h"
#include "shell/Preferences.h"
#include "shell/ShellSettingsModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using capture::CaptureFormat;
using settings::OutputPane;
using settings::PreferencesView;
using settings::SettingsPane;
using shell::HotKeys;

namespace {

// The settings window over the program's real models, with the platform faked.
class SettingsOverShell : public testing::Test {
protected:
    SettingsOverShell()
    {
        // Set before PasteAccess is built, so the permission starts out denied and a later change
        // to true is a real change.
        pasteSystem.postingAllowed = false;
        pasteAccess = std::make_unique<shell::PasteAccess>(pasteSystem);
        model = std::make_unique<shell::ShellSettingsModel>(prefs, *pasteAccess, hotkeys, pasteSystem, clock,
                                                             clicks);
        view = std::make_unique<PreferencesView>(*model, permission, QStringLiteral("0.1.0"), QIcon());
        view->resize(view->sizeHint());
        view->show();
        // The tests click into the window, so it has to be on screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    OutputPane& outputPane()
    {
        view->selectPane(SettingsPane::output);
        // Lets events pending from the pane switch run before the content is fetched.
        QCoreApplication::processEvents();
        return *qobject_cast<OutputPane*>(view->paneContent());
    }

    void clickBackground()
    {
        QWidget* column = view->detailColumn();
        // Aims at the middle of the column, 40 pixels above its bottom edge, a spot meant to hit
        // the background and no row.
        QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(column->width() / 2, column->height() - 40));
    }

    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem loginItem;
    fakes::FakeGlobalHotKeys hotKeySystem;
    fakes::FakeKeyboardLayout layout;
    fakes::FakePasteTargetSystem pasteSystem;
    fakes::FakeClock clock;
    fakes::FakePointerWatch clicks;
    shell::Preferences prefs{defaults, loginItem};
    HotKeys hotkeys{defaults, hotKeySystem, layout};
    // The preflight grants access, the prompt would refuse it, and the catalogue check drops its
    // completion, so it never reports back.
    capture::ScreenRecordingPermission permission{
        defaults, [] { return true; }, [] { return false; },
        [](QObject*, capture::CaptureCompletion<platform::Done>) {}};
    // These three are declared last and so destroyed first, in the order view, model, pasteAccess,
    // while the fakes and models they refer to are still alive.
    std::unique_ptr<shell::PasteAccess> pasteAccess;
    std::unique_ptr<shell::ShellSettingsModel> model;
    std::unique_ptr<PreferencesView> view;
};

TEST_F(SettingsOverShell, AFolderChosenInTheDialogAndJpegChosenInThePaneAreStoredForTheNextCapture)
{
    QTemporaryDir chosen;
    OutputPane& pane = outputPane();
    EXPECT_EQ(pane.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));

    // The click below opens a modal dialog and does not return until that closes. The answer is
    // therefore queued beforehand and runs inside the dialog's own event loop; posted after the
    // click, it would come too late.
    platform::postQueued(qApp, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(chosen.path());
        // QFileDialog declares accept() protected, but it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(pane.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(defaults.stringValue(shell::Preferences::folderKey), chosen.path());
    EXPECT_EQ(pane.folderRow()->detailLine()->text(), chosen.path());
    EXPECT_TRUE(view->warning().isEmpty());

    QTest::mouseClick(pane.formatButton(CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(prefs.format(), CaptureFormat::jpeg);
    EXPECT_EQ(defaults.stringValue(shell::Preferences::formatKey), QStringLiteral("jpeg"));
    EXPECT_TRUE(pane.formatSelected(CaptureFormat::jpeg));
    EXPECT_FALSE(pane.formatSelected(CaptureFormat::png));
}

TEST_F(SettingsOverShell, BecomingActiveTakesUpAChangedPastePermissionOnceAndAnEqualOneNotAtAll)
{
    QSignalSpy published(pasteAccess.get(), &shell::PasteAccess::allowedChanged);
    // Emitted by hand, so the test needs no real change of focus. The permission is still false
    // here, equal to what the model holds, and nothing is published.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(published.count(), 0);

    pasteSystem.postingAllowed = true;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(pasteAccess->allowed());
    EXPECT_EQ(published.count(), 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(published.count(), 1);
}

TEST_F(SettingsOverShell, ABackgroundClickEndsASettingsRowsRecordingButNotTheSetupGuides)
{
    hotkeys.beginRecording(HotKeys::Recorder::settings(HotKeys::Action::captureArea));
    clickBackground();
    EXPECT_EQ(hotkeys.recording(), std::nullopt);

    // The same click again, now with the setup guide as the recorder: this recording has to
    // survive it.
    hotkeys.beginRecording(HotKeys::Recorder::setup());
    clickBackground();
    EXPECT_EQ(hotkeys.recording(), std::optional(HotKeys::Recorder::setup()));
}

} // namespace
