#pragma once

#include "services/ServiceEndpoint.h"
#include "services/ServiceRequest.h"
#include "services/UsageReporter.h"

namespace platform {
class Clock;
}

namespace services {

// 15 s for the whole exchange; the answer's body is not wanted.
inline constexpr ServiceLimits usageLimits{std::chrono::seconds(15), std::chrono::seconds(15), 64 * 1024};

// The check-in's transport: POST "/api/usage" on `endpoint` through the one request helper; true
// only for a whole 2xx answer. Without a service nothing is sent and the answer is false.
UsageReporter::Deliver usageDelivery(ServiceEndpoint endpoint, platform::Clock& clock,
                                     ServiceLimits limits = usageLimits);

} // namespace services
