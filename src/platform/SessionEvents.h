#pragma once

#include <QObject>

namespace platform {

// What the desktop session tells the program about itself: sleep and wake, the user's session
// becoming active or not, and changes of the wall clock. Signals arrive on the main thread.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts every watch the system offers; one missing is only logged.
    virtual void start() = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
    void sessionActiveChanged(bool active);
    void clockChanged();
};

} // namespace platform
