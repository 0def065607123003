#pragma once

#include "platform/StatusItem.h"

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

namespace platform::linuxos {

// The tray icon through Qt: a StatusNotifierItem when a host answers on the session bus, else an
// XEmbed tray icon. Without either the program runs on without an icon and says so once in the log.
class SystemTrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit SystemTrayStatusItem(QObject* parent = nullptr);
    ~SystemTrayStatusItem() override;

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setTitle(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void show() override;

    const QSystemTrayIcon& trayIcon() const { return icon_; }

private:
    void applyTitle();
    void giveTitle(QWidget* iconWindow) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QSystemTrayIcon icon_;
    QPointer<QMenu> menu_;
    QString title_;
    bool toldMissing_ = false;
    bool watching_ = false;
};

} // namespace platform::linuxos
