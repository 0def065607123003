#pragma once

#include "platform/StatusItem.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>

namespace fakes {

// A tray that records what the icon shows. `available` says whether a tray exists.
class FakeStatusItem final : public platform::StatusItem {
    Q_OBJECT
public:
    bool available = true;
    QIcon icon;
    QString toolTip;
    QString title;
    QPointer<QMenu> menu;
    bool shown = false;
    int iconChanges = 0;

    bool isAvailable() const override { return available; }
    void setIcon(const QIcon& i) override
    {
        icon = i;
        ++iconChanges;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setTitle(const QString& text) override { title = text; }
    void setMenu(QMenu* m) override { menu = m; }
    void show() override { shown = true; }

    // The icon as drawn at `side` × `side` pixels.
    QImage picture(int side) const { return icon.pixmap(QSize(side, side), 1.0).toImage(); }
};

} // namespace fakes
