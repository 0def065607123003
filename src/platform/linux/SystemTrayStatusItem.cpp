#include "platform/linux/SystemTrayStatusItem.h"

#include "platform/Log.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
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
    // Qt makes the icon's window when the tray takes the icon, which may be long after this, and
    // makes it again when a tray comes back: give every such window the title as it is shown.
    if (!watching_) {
        watching_ = true;
        qApp->installEventFilter(this);
    }
    icon_.show();
    applyTitle();
}

bool SystemTrayStatusItem::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) && watched->isWidgetType()
        && watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
        giveTitle(static_cast<QWidget*>(watched));
    }
    return StatusItem::eventFilter(watched, event);
}

void SystemTrayStatusItem::giveTitle(QWidget* iconWindow) const
{
    if (iconWindow->windowTitle() == title_)
        return;
    iconWindow->setWindowTitle(title_);
    iconWindow->setAccessibleName(title_);
}

void SystemTrayStatusItem::applyTitle()
{
    // QSystemTrayIcon has no label of its own; its XEmbed window is a widget of Qt's whose name and
    // title are what assistive technologies and the tray read.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QSystemTrayIconSys"))
            giveTitle(w);
    }
}

} // namespace platform::linuxos
