/*
 * Decides which base address the maker's service has and builds request URLs from it. configured
 * picks the text and passes it through parse, which lets only https or local http through. Text
 * that is blank or fails there gives a default endpoint, for which url returns an empty URL.
 */
#include "services/ServiceEndpoint.h"

#include "platform/Log.h"

#include <QHostAddress>

#ifndef QUILLBOX_SERVICE_URL
#define QUILLBOX_SERVICE_URL ""
#endif

namespace services {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

std::optional<ServiceEndpoint> ServiceEndpoint::parse(const QString& text, QString* problem)
{
    const auto fail = [&](const QString& why) -> std::optional<ServiceEndpoint> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return fail(QStringLiteral("not an absolute URL with a host"));
    // url only replaces the path, so a query or fragment in the base would turn up in every
    // request URL.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("a base URL carries no user, query or fragment"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return ServiceEndpoint(url);
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return ServiceEndpoint(url);
        return fail(QStringLiteral("plain http is only for this machine; use https"));
    }
    return fail(QStringLiteral("the scheme must be https"));
}

ServiceEndpoint ServiceEndpoint::configured()
{
    const QByteArray fromEnvironment = qgetenv("QUILLBOX_SERVICE_URL");
    // qgetenv returns the same empty array for an unset and an empty variable, so a separate test
    // tells them apart.
    const QString text = qEnvironmentVariableIsSet("QUILLBOX_SERVICE_URL") ? QString::fromUtf8(fromEnvironment)
                                                                           : QStringLiteral(QUILLBOX_SERVICE_URL);
    if (text.trimmed().isEmpty())
        return {};
    QString problem;
    if (auto endpoint = parse(text, &problem))
        return *endpoint;
    qCWarning(lcLaunch).noquote() << "The maker's service is off:" << text << "-" << problem;
    return {};
}

QUrl ServiceEndpoint::url(const QString& path) const
{
    if (!isAvailable())
        return {};
    QUrl result = base_;
    QString joined = result.path();
    // A base path of /v1/ is cut to /v1 first, so both api/usage and /api/usage give
    // /v1/api/usage.
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    joined += path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    result.setPath(joined);
    return result;
}

} // namespace services
