#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace services {

// How one request to the maker's service ended.
struct ServiceAnswer {
    std::optional<int> status;                                  // the HTTP status, when one came
    QNetworkReply::NetworkError error = QNetworkReply::NoError; // the transport's error otherwise
    bool timedOut = false;                                      // one of our own limits ran out
};

struct ServiceLimits {
    platform::Clock::Duration idle = std::chrono::seconds(30);   // without a byte either way
    platform::Clock::Duration whole = std::chrono::seconds(300); // from start to answer
};

using ServiceHeaders = QList<QPair<QByteArray, QByteArray>>;

// A request to the maker's service that leaves nothing behind and follows nowhere: redirects not
// followed (the redirect is the answer), no cache, no cookies or credentials loaded or saved,
// "User-Agent" "Quillbox" and "Accept-Language" "*".
QNetworkRequest serviceRequest(const QUrl& url);

// POSTs body to url in a session of its own: no cookies sent or kept, no cache, no stored
// credentials, redirects not followed (the redirect is the answer), "User-Agent" "Quillbox" and
// "Accept-Language" "*" besides the given headers. The answer's body is not read. done runs later
// on context's thread, unless context goes first (which ends the request).
void postToService(const QUrl& url, const ServiceHeaders& headers, const QByteArray& body, platform::Clock& clock,
                   QObject* context, std::function<void(ServiceAnswer)> done, ServiceLimits limits = {});

} // namespace services
