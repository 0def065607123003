#include "platform/linux/QtNetworkWatch.h"

#include "platform/Log.h"

#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

namespace platform::linuxos {

namespace {

// Loading a reachability backend costs a start a D-Bus connection and a plugin; nothing needs to hear
// of the network coming back in the program's first moments (the outbox tries once at start anyway),
// so the backend loads once the program is up.
constexpr int loadDelayMs = 2000;

} // namespace

void QtNetworkWatch::watch(QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(loadDelayMs, context, [this, guard = QPointer<QObject>(context), fn = std::move(fn)]() mutable {
        if (guard)
            connectWhenLoaded(guard, std::move(fn));
    });
}

void QtNetworkWatch::connectWhenLoaded(QObject* context, std::function<void()> fn)
{
    if (!tried_) {
        tried_ = true;
        loaded_ = QNetworkInformation::loadBackendByName(u"networkmanager")
                  || QNetworkInformation::loadBackendByName(u"glib");
        if (!loaded_)
            qCInfo(lcLaunch) << "No network reachability backend; queued messages wait for their retries";
    }
    QNetworkInformation* information = loaded_ ? QNetworkInformation::instance() : nullptr;
    if (!information)
        return;
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, context,
                     [fn = std::move(fn)](QNetworkInformation::Reachability reachability) {
                         if (reachability == QNetworkInformation::Reachability::Online)
                             fn();
                     });
}

} // namespace platform::linuxos
