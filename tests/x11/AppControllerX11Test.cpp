/*
 * Runs the application controller over the real platform services on the shared X server and
 * checks its tray menu and its settings window. The fixture starts a tray, opens the services on a
 * settings file in a temporary directory, and builds and launches a controller from them for each
 * test. The tests then work through the controller's own menu, window commands and window
 * registry, waiting wherever the X server or the window manager answers later.
 */
#include "platform/StatusItem.h"
#include "platform/system/SystemServices.h"
#include "shell/AppController.h"
#include "x11support/SharedXServer.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// The controller over the real platform, on the test's X server with a tray.
class AppControllerX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        ASSERT_TRUE(testsupport::sharedXServer->startTray());
        // Set before the services open, so that whatever looks the variable up from then on finds
        // this test's directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        auto opened = platform::SystemServices::open({.defaultsFile = dir.filePath(QStringLiteral("settings.json"))});
        ASSERT_TRUE(opened) << qPrintable(opened.error());
        system = std::move(opened).value();
        controller = std::make_unique<AppController>(system->services());
        controller->finishLaunching();
    }
    void TearDown() override
    {
        // The controller was built from the services, so it goes first; both go while the runtime
        // directory is still set.
        controller.reset();
        system.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::SystemServices> system;
    std::unique_ptr<AppController> controller;
};

TEST_F(AppControllerX11Test, TheTrayCarriesTheMenuWithNothingToRepeatOrMarkUpOnAFreshStart)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return system->services().statusItem.isAvailable(); }, 10000));
    // The menu is never popped up here, so the signal Qt sends before showing one is sent by hand.
    Q_EMIT controller->menu().aboutToShow();
    QStringList titles;
    QStringList disabled;
    for (QAction* item : controller->menu().actions()) {
        if (item->isSeparator())
            continue;
        // Qt keeps a shortcut after a tab and marks mnemonics with an ampersand: "&Quit\tCtrl+Q"
        // would become "Quit".
        const QString title = item->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        titles.append(title);
        if (!item->isEnabled())
            disabled.append(title);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Capture Window…"), QStringLiteral("Capture Area…"),
                                   QStringLiteral("Repeat Last Capture"), QStringLiteral("Capture Front Window"),
                                   QStringLiteral("Mark Up Last Capture…"), QStringLiteral("Mark Up Image…"),
                                   QStringLiteral("Settings…"), QStringLiteral("Screen Access…"),
                                   QStringLiteral("Check for Updates…"), QStringLiteral("Setup Guide…"),
                                   QStringLiteral("Write to Ozry…"), QStringLiteral("About Quillbox"),
                                   QStringLiteral("Quit Quillbox")}));
    EXPECT_EQ(disabled, (QStringList{QStringLiteral("Repeat Last Capture"), QStringLiteral("Mark Up Last Capture…")}));
}

TEST_F(AppControllerX11Test, SettingsAskedForAgainComesBackOnceAlsoFromMinimised)
{
    controller->windowCommands().showSettingsWindow();
    QWidget* settings = controller->parts().windows.window(WindowPresenter::settings);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    controller->windowCommands().showSettingsWindow();
    EXPECT_EQ(controller->parts().windows.window(WindowPresenter::settings), settings);

    settings->showMinimized();
    // Minimising is up to the window manager and takes time; without this wait the next request
    // could come while the window is still up and prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isMinimized(); }, 5000));
    controller->windowCommands().showSettingsWindow();
    EXPECT_EQ(controller->parts().windows.window(WindowPresenter::settings), settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings->isMinimized() && settings->isVisible(); }, 5000));
    int windows = 0;
    // Hidden top-level widgets are listed too, so a second settings window counts even if it is
    // not showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->windowTitle() == QStringLiteral("Quillbox Settings");
    EXPECT_EQ(windows, 1);
}

} // namespace
