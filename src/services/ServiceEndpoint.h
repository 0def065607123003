#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace services {

// Where the maker's web service answers. The base comes from the build (QUILLBOX_SERVICE_URL), and
// the environment variable of the same name takes its place when set, so that the whole program can
// be tried against a local service. An empty base means nothing leaves the machine.
class ServiceEndpoint {
public:
    ServiceEndpoint() = default;

    // A usable base: an absolute https URL, or http on a loopback host only. Anything else, with
    // a line saying why in `problem` when given.
    static std::optional<ServiceEndpoint> parse(const QString& text, QString* problem = nullptr);

    // The environment's value when set (even empty: that switches the service off), else the
    // build's. An unusable value logs why and gives the endpoint without a service.
    static ServiceEndpoint configured();

    bool isAvailable() const { return base_.isValid() && !base_.isEmpty(); }
    const QUrl& base() const { return base_; }

    // The base with `path` ("/api/usage") appended to whatever path the base has; an empty URL
    // without a service.
    QUrl url(const QString& path) const;

private:
    explicit ServiceEndpoint(QUrl base) : base_(std::move(base)) {}
    QUrl base_;
};

// Whether `host` is the machine itself: "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString& host);

} // namespace services
