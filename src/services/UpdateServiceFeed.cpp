/*
 * Asks the update service once and sorts its answer into an offer, no offer, or an error text. The
 * function made by `updateFeed` handles size, transport and status, then leaves the body to
 * `parseUpdateFeed`. The parser and `compareVersions` share `isVersionText`, so the version of an
 * accepted offer can always be compared.
 */
#include "services/UpdateServiceFeed.h"

#include "platform/Task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace services {

using platform::unexpected;

namespace {

// Bounds the build and the short version alike; longer ones are refused or replaced, while notes
// over their own limit are cut.
constexpr qsizetype maxVersionLength = 64;
constexpr qsizetype maxNotesLength = 16 * 1024;

// Without leading zeros; digit strings of any length compare without overflow.
int compareNumbers(QStringView a, QStringView b)
{
    // One digit is kept, so "000" becomes "0" and not an empty string.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // With leading zeros gone, the longer number is the larger: "9" comes before "10".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

bool isVersionText(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return text.size() <= maxVersionLength && dotted.match(text).hasMatch();
}

// The first differing part decides. For "1.10.2" and "1.9" the first parts are equal, then "10" is
// longer than "9", so the result is 1 and the "2" is never looked at.
std::optional<int> compareVersions(const QString& a, const QString& b)
{
    if (!isVersionText(a) || !isVersionText(b))
        return std::nullopt;
    const QList<QStringView> left = QStringView(a).split(u'.');
    const QList<QStringView> right = QStringView(b).split(u'.');
    const QStringView zero = u"0";
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int order = compareNumbers(i < left.size() ? left[i] : zero, i < right.size() ? right[i] : zero);
        if (order != 0)
            return order;
    }
    return 0;
}

UpdateFeedResult parseUpdateFeed(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::optional<UpdateOffer>();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Malformed JSON yields a null document, so this one test covers it as well as an array.
    if (!document.isObject())
        return unexpected(QStringLiteral("the update feed is not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    // The version must be a JSON string: a bare 212 is refused.
    if (!version.isString() || !isVersionText(version.toString()))
        return unexpected(QStringLiteral("the update feed has no usable version"));
    UpdateOffer offer;
    offer.version = version.toString();
    const QJsonValue shortVersion = object.value(QStringLiteral("shortVersion"));
    offer.shortVersion = shortVersion.isString() && !shortVersion.toString().isEmpty()
                                 && shortVersion.toString().size() <= maxVersionLength
                             ? shortVersion.toString()
                             : offer.version;
    // Missing or non-string notes become empty text and do not fail the feed.
    offer.notes = object.value(QStringLiteral("notes")).toString().left(maxNotesLength);
    const QUrl page(object.value(QStringLiteral("downloadPage")).toString(), QUrl::StrictMode);
    // Only a web page is ever opened: no other scheme, no local file, no credentials in the address.
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()
        || !page.userInfo().isEmpty())
        return unexpected(QStringLiteral("the update feed's download page is not an https address"));
    offer.downloadPage = page;
    return std::optional<UpdateOffer>(offer);
}

FetchUpdateFeed updateFeed(ServiceEndpoint endpoint, platform::Clock& clock, ServiceLimits limits)
{
    // An empty function is what `UpdateService::canCheck` reads as having no service.
    if (!endpoint.isAvailable())
        return {};
    // The clock is held by reference and must outlive the returned function; endpoint and limits
    // are copied.
    return [endpoint, &clock, limits](QObject* context, std::function<void(UpdateFeedResult)> done) {
        ServiceCall call;
        call.method = "GET";
        call.url = endpoint.url(QStringLiteral("/api/updates/linux"));
        call.keepBody = true;
        call.limits = limits;
        callService(call, clock, context, [done = std::move(done)](const ServiceAnswer& answer) {
            if (answer.tooLarge)
                return done(unexpected(QStringLiteral("the update feed is larger than it may be")));
            // Must come before the status is read, since `status` is an optional and is
            // dereferenced below.
            if (!answer.complete())
                return done(unexpected(QStringLiteral("the update service did not answer")));
            if (*answer.status == 204)
                return done(std::optional<UpdateOffer>());
            if (*answer.status != 200)
                return done(unexpected(QStringLiteral("the update service answered %1").arg(*answer.status)));
            done(parseUpdateFeed(answer.body));
        });
    };
}

} // namespace services
