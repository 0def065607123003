#pragma once

#include "services/FeedbackMessage.h"
#include "services/FeedbackOutbox.h"
#include "services/ServiceEndpoint.h"
#include "services/ServiceRequest.h"

#include <QByteArray>
#include <QUrl>

#include <functional>

namespace services {

// "Quillbox-" and a new UUID: a new one for every attempt.
QByteArray newFeedbackBoundary();

// The name as it goes into the part's header: double quotes, backslashes, slashes and control or
// format characters become "_" each.
QString safeFeedbackFileName(const QString& name);

// The multipart form of the message, byte for byte.
QByteArray feedbackMultipartBody(const FeedbackMessage& message, const QByteArray& boundary);

// What an answer of the service, or the lack of one, means for the message.
FeedbackOutcome feedbackOutcome(const ServiceAnswer& answer);

// One attempt: POST to endpoint, answered later on context's thread.
void uploadFeedback(const FeedbackMessage& message, const QUrl& endpoint, platform::Clock& clock, QObject* context,
                    std::function<void(FeedbackOutcome)> done, ServiceLimits limits = {});

// The outbox's delivery to the service's "/api/feedback". Without a service every attempt answers
// `noService` (later, like any answer) and nothing touches the network.
FeedbackOutbox::Deliver deliverFeedback(const ServiceEndpoint& service, platform::Clock& clock, QObject* context,
                                        ServiceLimits limits = {});

} // namespace services
