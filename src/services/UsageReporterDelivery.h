#pragma once

#include "services/ServiceEndpoint.h"
#include "services/UsageReporter.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace services {

// What came back from the maker's service: the HTTP status and, when asked for, the start of the body.
struct QuietAnswer {
    int status = 0;
    QByteArray body;

    bool accepted() const { return status >= 200 && status <= 299; }
};

// One request that leaves nothing behind and follows nowhere: a fresh network manager of its own, no
// cookies sent or kept, no cache, no stored credentials, redirects not followed (a 3xx is the answer),
// 15 s for the whole exchange, "User-Agent" "Quillbox" and "Accept-Language" "*". The body is read
// only up to `maxBody` bytes; more than that fails the request. `done` runs on the main thread from
// the event loop, never inside this call, and not at all once `context` has gone; none means the
// request did not get an HTTP answer.
struct QuietRequest {
    QByteArray method = "GET";
    QUrl url;
    QByteArray contentType;
    QByteArray body;
    qint64 maxBody = 0;
};
void sendQuietly(const QuietRequest& request, QObject* context, std::function<void(std::optional<QuietAnswer>)> done);

// The check-in's transport: POST "/api/usage" on `endpoint`; true for any 2xx answer. Without a
// service nothing is sent and the answer is false.
UsageReporter::Deliver usageDelivery(ServiceEndpoint endpoint);

} // namespace services
