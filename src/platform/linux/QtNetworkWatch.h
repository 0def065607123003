#pragma once

#include "platform/NetworkWatch.h"

namespace platform::linuxos {

// QNetworkInformation's reachability: NetworkManager's backend, else the glib one, else nothing.
class QtNetworkWatch final : public NetworkWatch {
public:
    void watch(QObject* context, std::function<void()> fn) override;

private:
    void connectWhenLoaded(QObject* context, std::function<void()> fn);

    bool tried_ = false;
    bool loaded_ = false;
};

} // namespace platform::linuxos
