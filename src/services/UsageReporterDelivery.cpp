/*
 * Turns a usage report into one JSON request to the service and reduces the answer to a yes or no.
 */
#include "services/UsageReporterDelivery.h"

namespace services {

UsageReporter::Deliver usageDelivery(ServiceEndpoint endpoint, platform::Clock& clock, ServiceLimits limits)
{
    // The clock is held by reference and must outlive the returned function.
    return [endpoint, &clock, limits](const UsageReport& report, QObject* context, std::function<void(bool)> done) {
        ServiceCall call;
        call.url = endpoint.url(QStringLiteral("/api/usage"));
        call.headers = {{"Content-Type", "application/json"}};
        call.body = report.toJson();
        call.limits = limits;
        callService(call, clock, context,
                    [done = std::move(done)](const ServiceAnswer& answer) { done(answer.accepted()); });
    };
}

} // namespace services
