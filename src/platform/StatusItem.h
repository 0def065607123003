#pragma once

#include <QObject>

class QIcon;
class QMenu;
class QString;

namespace platform {

// The program's icon in the desktop's tray, which carries its menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a tray shows the icon now.
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The name the icon is known by to assistive technologies and the tray.
    virtual void setTitle(const QString& text) = 0;
    // Opened by any click on the icon; the caller keeps the menu.
    virtual void setMenu(QMenu* menu) = 0;
    // Puts the icon into the tray, now or once a tray appears.
    virtual void show() = 0;
};

} // namespace platform
