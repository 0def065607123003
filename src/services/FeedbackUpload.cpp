/*
 * Turns a feedback message into one multipart POST and the service's answer into a
 * FeedbackOutcome. deliverFeedback returns the function the outbox calls for an attempt; it hands
 * the message to uploadFeedback, which picks a boundary, builds the body and passes the translated
 * answer on. Nothing is retried here: the outcome is reported and the caller decides what follows.
 */
#include "services/FeedbackUpload.h"

#include "platform/Task.h"

#include <QPointer>
#include <QUuid>

namespace services {

QByteArray newFeedbackBoundary()
{
    // The body is not searched for the boundary; the random UUID is what makes a clash with the
    // message or a file practically impossible.
    return "Quillbox-" + uuidText(QUuid::createUuid()).toLatin1();
}

QString safeFeedbackFileName(const QString& name)
{
    QString safe;
    // Walks whole code points, so an emoji is copied intact and not as two surrogates. Carriage
    // returns and line feeds count as control characters, so a name cannot break out of its header
    // line. For example, a"b/c.png becomes a_b_c.png.
    for (const char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        if (c == U'"' || c == U'\\' || c == U'/' || category == QChar::Other_Control || category == QChar::Other_Format)
            safe += QLatin1Char('_');
        else
            safe += QString::fromUcs4(&c, 1);
    }
    return safe;
}

namespace {

// The empty line ends the part's headers, and the line break after the value belongs to the next
// delimiter, not to the value. name goes in unescaped, so pass plain literals only.
void addTextPart(QByteArray& body, const QByteArray& boundary, const char* name, const QString& value)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n";
    body += "\r\n";
    body += value.toUtf8() + "\r\n";
}

QByteArray headerValue(const QString& text)
{
    // Drops line breaks, which would otherwise start a new header or end the header block early.
    QByteArray value = text.toUtf8();
    value.replace('\r', QByteArray()).replace('\n', QByteArray());
    return value;
}

} // namespace

QByteArray feedbackMultipartBody(const FeedbackMessage& message, const QByteArray& boundary)
{
    QByteArray body;
    addTextPart(body, boundary, "message", message.text);
    if (!message.replyTo.isEmpty())
        addTextPart(body, boundary, "replyTo", message.replyTo);
    // With details present, five fields are sent even when empty, while the shortcut is sent only
    // when there is one. Without details none of the six appear.
    if (const auto& d = message.details) {
        addTextPart(body, boundary, "version", d->version);
        addTextPart(body, boundary, "build", d->build);
        addTextPart(body, boundary, "os", d->os);
        addTextPart(body, boundary, "status", d->status);
        addTextPart(body, boundary, "format", d->format);
        if (!d->shortcut.isEmpty())
            addTextPart(body, boundary, "shortcut", d->shortcut);
    }
    // All files share the field name "file" and keep the order they have in the message.
    for (const FeedbackFile& file : message.files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + safeFeedbackFileName(file.name).toUtf8()
                + "\"\r\n";
        body += "Content-Type: " + headerValue(file.type) + "\r\n";
        body += "\r\n";
        // The bytes go in raw, without any transfer encoding.
        body += file.data + "\r\n";
    }
    // The two trailing hyphens mark the end of the form.
    body += "--" + boundary + "--\r\n";
    return body;
}

FeedbackOutcome feedbackOutcome(const ServiceAnswer& answer)
{
    // A status decides alone; the timeout flag and the network error count only when no status
    // arrived.
    if (answer.status) {
        const int code = *answer.status;
        if (code == 204)
            return FeedbackOutcome::sent;
        // Tested before the 4xx range below, which would otherwise turn 408 into refused. The same
        // holds for 429.
        if (code == 202 || code == 408 || (code >= 500 && code <= 599))
            return FeedbackOutcome::pending;
        if (code == 429)
            return FeedbackOutcome::busy;
        if (code >= 400 && code <= 499)
            return FeedbackOutcome::refused;
        // Whatever is left, such as 200 or a redirect: only 204 counts as sent.
        return FeedbackOutcome::unavailable;
    }
    // Checked before the error code, so a call that timed out is pending whatever error it also
    // carries.
    if (answer.timedOut)
        return FeedbackOutcome::pending;
    switch (answer.error) {
    // Nobody we could trust saw the message: it stays for a service that proves who it is.
    case QNetworkReply::SslHandshakeFailedError: return FeedbackOutcome::insecure;
    // The connection can drop after the request went out, so the message may have arrived.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError: return FeedbackOutcome::pending;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    // Qt's word for a socket that found no route (ENETUNREACH and the like): the network is off,
    // so the message waits rather than leaving the outbox as undeliverable.
    case QNetworkReply::UnknownNetworkError: return FeedbackOutcome::offline;
    default: return FeedbackOutcome::unavailable;
    }
}

void uploadFeedback(const FeedbackMessage& message, const QUrl& endpoint, platform::Clock& clock, QObject* context,
                    std::function<void(FeedbackOutcome)> done, ServiceLimits limits)
{
    // The header and the body must use this same value, or the receiver cannot split the parts.
    const QByteArray boundary = newFeedbackBoundary();
    ServiceCall call;
    call.url = endpoint;
    // The key comes from the message's id, so it stays the same across attempts while the boundary
    // changes, and a repeated message can be recognised.
    call.headers = {
        {"Idempotency-Key", uuidText(message.id).toLatin1()},
        {"Content-Type", "multipart/form-data; boundary=" + boundary},
    };
    call.body = feedbackMultipartBody(message, boundary);
    call.limits = limits;
    callService(call, clock, context,
                [done = std::move(done)](const ServiceAnswer& answer) { done(feedbackOutcome(answer)); });
}

FeedbackOutbox::Deliver deliverFeedback(const ServiceEndpoint& service, platform::Clock& clock, QObject* context,
                                        ServiceLimits limits)
{
    // The address is worked out once, here, and not again for each attempt. The returned function
    // keeps a reference to clock, which must therefore outlive it.
    const QUrl endpoint = service.url(QStringLiteral("/api/feedback"));
    return [endpoint, &clock, guard = QPointer(context), limits](const FeedbackMessage& message,
                                                                 FeedbackOutbox::Answer answer) {
        // Once context is gone the attempt ends silently, without calling answer.
        if (!guard)
            return;
        if (endpoint.isEmpty()) {
            platform::postQueued(guard, [answer = std::move(answer)] { answer(FeedbackOutcome::noService); });
            return;
        }
        uploadFeedback(message, endpoint, clock, guard, std::move(answer), limits);
    };
}

} // namespace services
