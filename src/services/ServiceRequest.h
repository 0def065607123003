#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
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
    bool timedOut = false;                                      // one of our own time limits ran out
    bool tooLarge = false;                                      // the answer went past its body cap
    QByteArray body;                                            // the answer, when the caller keeps it

    // The whole answer came, within every limit.
    bool complete() const { return status && error == QNetworkReply::NoError && !timedOut && !tooLarge; }
    bool accepted() const { return complete() && *status >= 200 && *status <= 299; }
};

// Every request has all three: an answer that drips or never ends still ends the request.
struct ServiceLimits {
    platform::Clock::Duration idle = std::chrono::seconds(30);   // without a byte either way
    platform::Clock::Duration whole = std::chrono::seconds(300); // from start to answer
    qint64 maxBody = 64 * 1024;                                  // bytes of the answer; one more ends it
};

using ServiceHeaders = QList<QPair<QByteArray, QByteArray>>;

struct ServiceCall {
    QByteArray method = "POST";
    QUrl url;
    ServiceHeaders headers; // besides the ones every request carries
    QByteArray body;
    bool keepBody = false; // the answer's body is wanted (up to the cap), else only counted
    ServiceLimits limits;
};

// The headers every request to the maker's service carries, and only those.
inline const ServiceHeaders serviceHeaders = {{"User-Agent", "Quillbox"}, {"Accept-Language", "*"}};

// Sends `call` in a session of its own that leaves nothing behind and follows nowhere: no cookies
// sent or kept, no cache, no stored credentials, redirects not followed (the redirect is the
// answer). The answer is read in pieces as it comes and never held past its cap. `done` runs later
// on context's thread, never inside this call, and not at all once context has gone (which ends
// the request).
void callService(const ServiceCall& call, platform::Clock& clock, QObject* context,
                 std::function<void(ServiceAnswer)> done);

} // namespace services
