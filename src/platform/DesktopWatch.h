#pragma once

#include <QObject>

namespace platform {

// The window manager's current virtual desktop, as far as a change of it matters: windows on the
// old desktop are off screen now and those on the new one are back.
class DesktopWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // Another desktop became the current one. On the main thread, once per switch.
    void currentDesktopChanged();
};

} // namespace platform
