#include "platform/linux/SystemTrayStatusItem.h"

#include "platform/Log.h"
#include "platform/Task.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace platform::linuxos {

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent) : StatusItem(parent)
{
    // A right click opens the menu by itself; a left click does too, as on any status icon.
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && menu_)
            menu_->popup(QCursor::pos());
    });
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

bool SystemTrayStatusItem::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItem::setIcon(const QIcon& icon)
{
    icon_.setIcon(icon);
}

void SystemTrayStatusItem::setToolTip(const QString& text)
{
    icon_.setToolTip(text);
}

void SystemTrayStatusItem::setTitle(const QString& text)
{
    title_ = text;
    applyTitle();
}

void SystemTrayStatusItem::setMenu(QMenu* menu)
{
    menu_ = menu;
    icon_.setContextMenu(menu);
}

void SystemTrayStatusItem::show()
{
    if (!isAvailable() && !toldMissing_) {
        toldMissing_ = true;
        qCInfo(lcLaunch) << "No system tray (no StatusNotifier host and no XEmbed tray): running without a tray "
                            "icon.";
    }
    icon_.show();
    applyTitle();
    // Qt may make the icon's window only once the event loop runs.
    postQueued(this, [this] { applyTitle(); });
}

void SystemTrayStatusItem::applyTitle()
{
    // QSystemTrayIcon has no label of its own; its XEmbed window is a widget of Qt's whose name and
    // title are what assistive technologies and the tray read.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QSystemTrayIconSys")) {
            w->setWindowTitle(title_);
            w->setAccessibleName(title_);
        }
    }
}

} // namespace platform::linuxos
