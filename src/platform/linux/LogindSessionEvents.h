#pragma once

#include "platform/SessionEvents.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class QSocketNotifier;

namespace platform {

// Sleep and the session's activity from logind on the system bus; clock changes from a timer that
// the kernel cancels whenever the wall clock is set.
class LogindSessionEvents final : public SessionEvents {
    Q_OBJECT
public:
    explicit LogindSessionEvents(QObject* parent = nullptr);
    ~LogindSessionEvents() override;

    void start() override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void watchLogind();
    void watchClock();
    bool armClock();

    int clockFd_ = -1;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
    bool active_ = true;
};

} // namespace platform
