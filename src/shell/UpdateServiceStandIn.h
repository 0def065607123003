#pragma once

// Stand-in for the update service until it is built: no update is ever found and a check does
// nothing. The real service replaces this file whole.

#include <QObject>

namespace shell {

class UpdateService final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool hasUpdate() const { return false; }
    void checkForUpdates() {}

Q_SIGNALS:
    void hasUpdateChanged(bool hasUpdate);
};

} // namespace shell
