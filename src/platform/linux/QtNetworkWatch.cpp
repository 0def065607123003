#include "platform/linux/QtNetworkWatch.h"

#include "platform/Log.h"

#include <QNetworkInformation>

namespace platform::linuxos {

void QtNetworkWatch::watch(QObject* context, std::function<void()> fn)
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
