#pragma once

#include "platform/Expected.h"
#include "services/ServiceEndpoint.h"
#include "services/ServiceRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace services {

// A newer build the maker's feed offers: `version` is the build compared with the running one,
// `shortVersion` the one people read.
struct UpdateOffer {
    QString version;
    QString shortVersion;
    QString notes;
    QUrl downloadPage;

    bool operator==(const UpdateOffer&) const = default;
};

// Dotted build numbers ("212", "1.10.2") compared number by number; missing parts count as 0, so
// "1.2" equals "1.2.0". None when either is not such a number.
std::optional<int> compareVersions(const QString& a, const QString& b);
bool isVersionText(const QString& text);

// The feed's answer: one JSON object {"version", "shortVersion", "notes", "downloadPage"}; the
// version is a dotted number, the page an https address. An empty body means no build is offered.
// Anything else is an error, never "no update".
using UpdateFeedResult = platform::Expected<std::optional<UpdateOffer>, QString>;
UpdateFeedResult parseUpdateFeed(const QByteArray& body);

// Looks at the feed once; the answer arrives on the main thread, later.
using FetchUpdateFeed = std::function<void(QObject* context, std::function<void(UpdateFeedResult)> done)>;

// 15 s without a byte, a minute in all, 64 KiB of feed.
inline constexpr ServiceLimits updateFeedLimits{std::chrono::seconds(15), std::chrono::seconds(60), 64 * 1024};

// GET "/api/updates/linux" on `endpoint` through the one request helper, carrying no identifier and
// no cookie. Without a service there is nothing to look at: the result is empty.
FetchUpdateFeed updateFeed(ServiceEndpoint endpoint, platform::Clock& clock, ServiceLimits limits = updateFeedLimits);

} // namespace services
