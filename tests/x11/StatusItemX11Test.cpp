/*
 * These tests put the real tray icon on an X server, once with a tray running and once without. In
 * the first, StatusIcon sets the texts on SystemTrayStatusItem, and the test finds Qt's icon
 * window, asks the server whether it is embedded, and reads its tooltip and title. In the second,
 * a message handler collects what is logged while the item is shown without a tray. Both start or
 * stop the shared tray themselves, so neither relies on the other having run.
 */
#include "platform/linux/SystemTrayStatusItem.h"
#include "platform/x11/XConnection.h"
#include "shell/StatusIcon.h"
#include "x11support/SharedXServer.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform::x11;

namespace {

// Qt's XEmbed icon window, once it exists.
QWidget* trayWindow()
{
    // The window belongs to Qt's internals and is reached only by its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("QSystemTrayIconSys"))
            return w;
    return nullptr;
}

// A new top-level window is a child of the root, and embedding gives it another parent. It must
// also be viewable, and a window that has gone gives no replies and counts as not docked.
bool dockedIn(Connection& x, QWidget* icon)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), xcb_window_t(icon->winId())), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), xcb_window_t(icon->winId())), nullptr));
    return tree && tree->parent != x.root() && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

TEST(StatusItemX11, DocksInTheTrayAndItsTooltipFollowsTheUpdateFlag)
{
    ASSERT_TRUE(testsupport::sharedXServer->startTray()) << qPrintable(testsupport::sharedXServer->error());
    auto x = Connection::open();
    ASSERT_TRUE(x);
    platform::linuxos::SystemTrayStatusItem item;
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.isAvailable(); }, 15000));
    shell::StatusIcon icon(item);
    QMenu menu;
    menu.addAction(QStringLiteral("Quit Quillbox"));
    item.setMenu(&menu);
    icon.update(false);
    item.show();

    // trayer owns its selection a moment before it embeds icons, and a dock request in that moment is
    // lost: ask again, as a tray that restarts would be asked.
    QWidget* docked = nullptr;
    bool isDocked = false;
    for (int attempt = 0; attempt < 5 && !isDocked; ++attempt) {
        if (attempt > 0) {
            // This icon is the QSystemTrayIcon and hides the StatusIcon of the same name. Hiding
            // and showing it makes Qt ask for docking again.
            auto& icon = const_cast<QSystemTrayIcon&>(item.trayIcon());
            icon.hide();
            icon.show();
        }
        // The window is looked up afresh at each poll, because hiding and showing may replace it.
        // Five attempts of 3 seconds allow 15 in all.
        isDocked = QTest::qWaitFor([&] { return (docked = trayWindow()) && dockedIn(*x, docked); }, 3000);
    }
    ASSERT_TRUE(isDocked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return docked->windowTitle() == QStringLiteral("Quillbox"); }, 15000));

    // Pointing at the icon shows its tooltip, as the user sees it.
    icon.update(true);
    // Read without waiting: the texts must have changed by the time update returns.
    EXPECT_EQ(docked->toolTip(), QStringLiteral("Quillbox · Update available"));
    EXPECT_EQ(docked->windowTitle(), QStringLiteral("Quillbox, update available"));
    EXPECT_EQ(docked->accessibleName(), QStringLiteral("Quillbox, update available"));

    icon.update(false);
    EXPECT_EQ(item.trayIcon().toolTip(), QStringLiteral("Quillbox"));
    EXPECT_EQ(docked->toolTip(), QStringLiteral("Quillbox"));
}

TEST(StatusItemX11, WithoutATrayTheProgramRunsOnAndSaysSoOnce)
{
    // Whatever ran before in this process may have started the tray.
    testsupport::sharedXServer->stopTray();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    // Static because a message handler is a plain function and its lambda can capture nothing. It
    // outlives the test body, so it is cleared for a repeated run.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    {
        // The inner scope destroys the item and icon while the handler is still installed, so
        // messages from their destruction are collected too.
        platform::linuxos::SystemTrayStatusItem item;
        EXPECT_FALSE(item.isAvailable());
        shell::StatusIcon icon(item);
        icon.update(false);
        item.show();
        // The second show and the later update must not repeat the message.
        item.show();
        icon.update(true);
    }
    // Put back before the check, so that a failure is reported with the usual handler in place.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages.filter(QStringLiteral("No system tray")).size(), 1)
        << qPrintable(messages.join(QLatin1Char('\n')));
}

} // namespace
