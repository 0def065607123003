/*
 * Sends one HTTP request over a socket of its own and reports how it ended in a single
 * ServiceAnswer. callService turns away a URL it cannot use, or creates a PendingCall, which
 * writes the request once connected. From then on take moves arriving bytes into pending_ and
 * parse consumes them according to stage_. Success, socket errors and limits all lead to ended,
 * where the first outcome wins, the socket is closed and the callback is queued.
 */
#include "services/ServiceRequest.h"

#include "platform/Task.h"

#include <QPointer>
#include <QSslSocket>

#include <memory>

namespace services {

namespace {

// What the socket holds unread at most: the kernel keeps the rest, and a sender that floods us is
// held back by the connection itself rather than by our memory.
constexpr qint64 socketBufferBytes = 16 * 1024;
// Status line and headers together.
constexpr qsizetype maxHeadBytes = 16 * 1024;

// Callers see one set of error codes for all transports. The three TLS errors become one, and
// whatever has no counterpart here becomes UnknownNetworkError.
QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError: return QNetworkReply::UnknownNetworkError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// One request on a connection of its own (so nothing is kept between requests: no cookie, cache,
// credential or connection), read in pieces as they come: HTTP/1.1 with "Connection: close",
// answered by a length, by chunks or by the end of the connection. Redirects are answers.
class PendingCall final : public QObject {
public:
    // The context becomes the parent, so destroying it takes the socket and timers along and done
    // is never called.
    PendingCall(QObject* context, platform::Clock& clock, const ServiceCall& call,
                std::function<void(ServiceAnswer)> done)
        : QObject(context), clock_(clock), limits_(call.limits), keepBody_(call.keepBody), done_(std::move(done))
    {
    }

    void start(const ServiceCall& call)
    {
        const QUrl& url = call.url;
        const bool secure = url.scheme() == QLatin1String("https");
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        const int port = url.port(secure ? 443 : 80);
        // QUrl gives an IPv6 host without its brackets, but the Host header needs them: ::1 on
        // port 8080 is sent as [::1]:8080. A port that the URL does not name is left out of the
        // header.
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (url.port() != -1)
            host += ':' + QByteArray::number(port);
        request_ = call.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : serviceHeaders + call.headers)
            request_ += name + ": " + value + "\r\n";
        // Nothing here decompresses a body, so only the plain form is asked for. Asking for a
        // close lets an answer without a stated length end with the connection.
        request_ += "Accept-Encoding: identity\r\nConnection: close\r\n";
        // A POST with an empty body still states a length of 0; only a GET without a body leaves
        // the header out.
        if (!call.body.isEmpty() || call.method != "GET")
            request_ += "Content-Length: " + QByteArray::number(call.body.size()) + "\r\n";
        request_ += "\r\n" + call.body;

        // The quiet time counts from here, so a connection that never opens also runs into the
        // idle limit.
        lastActivity_ = clock_.monotonic();
        QSslSocket* ssl = secure ? new QSslSocket(this) : nullptr;
        socket_ = ssl ? ssl : new QTcpSocket(this);
        socket_->setReadBufferSize(socketBufferBytes);
        const auto active = [this] { lastActivity_ = clock_.monotonic(); };
        // Bytes sent count as activity too, so a slow upload is not taken for silence while it
        // moves.
        connect(socket_, &QAbstractSocket::bytesWritten, this, active);
        connect(socket_, &QIODevice::readyRead, this, &PendingCall::take);
        // A close by the peer can be reported both as an error and as disconnected; the first
        // report ends the call.
        connect(socket_, &QAbstractSocket::disconnected, this, [this] { ended(QNetworkReply::RemoteHostClosedError); });
        connect(socket_, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) { ended(networkError(error)); });
        if (ssl) {
            // The request waits for the finished handshake. No handler ignores certificate errors,
            // so when verification fails nothing of the request is written.
            connect(ssl, &QSslSocket::encrypted, this, [this] { socket_->write(request_); });
            ssl->connectToHostEncrypted(url.host(), quint16(port));
        } else {
            connect(socket_, &QAbstractSocket::connected, this, [this] { socket_->write(request_); });
            socket_->connectToHost(url.host(), quint16(port));
        }
        // Traffic never extends this timer, which is what ends an answer that keeps trickling in
        // under the idle limit.
        whole_ = clock_.after(limits_.whole, platform::Clock::Kind::monotonic, this, [this] { giveUp(timedOut_); });
        armIdle(limits_.idle);
    }

private:
    // After head comes length, untilClose or chunkSize. Chunked answers go round chunkSize,
    // chunkData and chunkEnd until a size of 0 leads to trailers.
    enum class Stage { head, length, chunkSize, chunkData, chunkEnd, trailers, untilClose, done };

    void take()
    {
        lastActivity_ = clock_.monotonic();
        // Each read is parsed before the next one, so a body over the cap is noticed before more
        // of it is fetched. parse can end the call, hence the test of answered_.
        while (!answered_ && socket_->bytesAvailable() > 0) {
            pending_ += socket_->read(socketBufferBytes);
            if (!parse())
                return;
        }
    }

    // Moves through what has come; false once the call is over.
    bool parse()
    {
        // Returning true means waiting for more bytes, with the unparsed rest kept in pending_. A
        // break goes round again in the current stage, since one read may hold the head, several
        // chunks and the end.
        for (;;) {
            switch (stage_) {
            case Stage::head: {
                const qsizetype end = pending_.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (pending_.size() > maxHeadBytes)
                        return giveUp(tooLarge_), false;
                    return true;
                }
                if (!readHead(pending_.left(end)))
                    return ended(QNetworkReply::ProtocolFailure), false;
                // After an interim answer such as 100 the stage is still head, so the next turn
                // looks for the real head in what is left.
                pending_.remove(0, end + 4);
                break;
            }
            case Stage::length:
            case Stage::untilClose:
            case Stage::chunkData: {
                qint64 piece = pending_.size();
                // Takes no more than is due: with 10 bytes remaining and 25 pending, 10 go to the
                // body and 15 stay for the next stage.
                if (stage_ != Stage::untilClose)
                    piece = std::min(piece, remaining_);
                if (!body(pending_.left(piece)))
                    return false;
                pending_.remove(0, piece);
                // untilClose has no count to run down, so it leaves before the subtraction.
                if (stage_ == Stage::untilClose || (remaining_ -= piece) > 0)
                    return true;
                if (stage_ == Stage::length)
                    return complete(), false;
                stage_ = Stage::chunkEnd;
                break;
            }
            case Stage::chunkEnd:
            case Stage::chunkSize:
            case Stage::trailers: {
                const qsizetype end = pending_.indexOf("\r\n");
                if (end < 0)
                    return pending_.size() > maxHeadBytes ? (ended(QNetworkReply::ProtocolFailure), false) : true;
                const QByteArray line = pending_.left(end);
                pending_.remove(0, end + 2);
                if (stage_ == Stage::chunkEnd) {
                    // The line break after a chunk's data must follow at once; anything before it
                    // means the sizes and the data disagree.
                    if (!line.isEmpty())
                        return ended(QNetworkReply::ProtocolFailure), false;
                    stage_ = Stage::chunkSize;
                } else if (stage_ == Stage::trailers) {
                    // Trailer lines are dropped; the empty line after them ends the answer.
                    if (line.isEmpty())
                        return complete(), false;
                } else {
                    bool ok = false;
                    // The size is hexadecimal and may have extensions after a semicolon: 1A;x=y
                    // gives 26.
                    remaining_ = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
                    if (!ok || remaining_ < 0)
                        return ended(QNetworkReply::ProtocolFailure), false;
                    stage_ = remaining_ == 0 ? Stage::trailers : Stage::chunkData;
                }
                break;
            }
            // readHead may end the call itself, for an empty body or a stated length over the cap,
            // and still return true. The stage is done by then, and the loop stops here.
            case Stage::done: return false;
            }
        }
    }

    bool readHead(const QByteArray& head)
    {
        // Splitting at the line feed leaves a carriage return on each line, which trimmed takes
        // off.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool ok = false;
        const int code = status.value(1).toInt(&ok);
        if (!status.value(0).startsWith("HTTP/1.") || !ok || code < 100 || code > 999)
            return false;
        // An interim answer; the real one follows.
        if (code >= 100 && code < 200 && code != 101)
            return true;
        status_ = code;
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return false;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        // These answers are taken to have no body whatever their headers say, so a 304 with a
        // Content-Length of 120 does not wait for bytes that never come.
        if (code == 204 || code == 304 || code == 101) {
            stage_ = Stage::length;
            remaining_ = 0;
        } else if (chunked) {
            // Chunked framing goes before a stated length, which is then not used.
            stage_ = Stage::chunkSize;
        } else if (length >= 0) {
            stage_ = Stage::length;
            remaining_ = length;
        } else {
            stage_ = Stage::untilClose;
        }
        // The stated length alone is enough to refuse: with a maxBody of 65536, a length of 65537
        // ends the call before any of the body is counted.
        if (stage_ == Stage::length && remaining_ > limits_.maxBody)
            return giveUp(tooLarge_), true;
        if (stage_ == Stage::length && remaining_ == 0)
            complete();
        return true;
    }

    bool body(const QByteArray& piece)
    {
        // Counted even when the body is not kept, so the cap holds for both kinds of call. Exactly
        // maxBody bytes still pass.
        received_ += piece.size();
        if (received_ > limits_.maxBody) {
            giveUp(tooLarge_);
            return false;
        }
        if (keepBody_)
            body_ += piece;
        return true;
    }

    void armIdle(platform::Clock::Duration wait)
    {
        // Activity does not restart the timer; when it fires, it waits for the rest. With a limit
        // of 30 seconds and the last byte at 20, it fires at 30, finds 10 quiet seconds and waits
        // 20 more, until 50.
        idle_ = clock_.after(wait, platform::Clock::Kind::monotonic, this, [this] {
            const auto quiet = clock_.monotonic() - lastActivity_;
            if (quiet >= limits_.idle) {
                giveUp(timedOut_);
                return;
            }
            // The timer now running must outlive this call.
            spent_ = std::move(idle_);
            armIdle(limits_.idle - quiet);
        });
    }

    // Our limit ran out; the flag says which.
    void giveUp(bool& why)
    {
        if (answered_)
            return;
        // Set before ended runs, because ended copies both flags into the answer.
        why = true;
        ended(QNetworkReply::OperationCanceledError);
    }

    void complete()
    {
        stage_ = Stage::done;
        ended(QNetworkReply::NoError);
    }

    void ended(QNetworkReply::NetworkError error)
    {
        if (answered_)
            return;
        // A connection that closes ends an answer that runs until it does.
        if (error == QNetworkReply::RemoteHostClosedError && stage_ == Stage::untilClose) {
            // Bytes may still be unread in the socket when the close is reported. Reading them can
            // pass the cap and end the call from within, hence the second test.
            take();
            if (answered_)
                return;
            error = QNetworkReply::NoError;
        }
        answered_ = true;
        stage_ = Stage::done;
        ServiceAnswer answer;
        answer.status = status_;
        answer.error = error;
        answer.timedOut = timedOut_;
        answer.tooLarge = tooLarge_;
        answer.body = std::move(body_);
        // abort can emit disconnected, so the handlers are cut off first and closing does not lead
        // back into this method.
        socket_->disconnect(this);
        socket_->abort();
        // Our timers and the socket's signals may be the callers of this: finish after they unwind.
        platform::postQueued(this, [this, answer = std::move(answer)]() mutable {
            // Held in a local, so the callback survives if it deletes the context and this object
            // with it.
            auto done = std::move(done_);
            deleteLater();
            done(std::move(answer));
        });
    }

    platform::Clock& clock_;
    ServiceLimits limits_;
    bool keepBody_;
    std::function<void(ServiceAnswer)> done_;
    QAbstractSocket* socket_ = nullptr;
    QByteArray request_;
    // Bytes read from the socket but not parsed yet, such as half a chunk size line.
    QByteArray pending_;
    Stage stage_ = Stage::head;
    // Bytes still due of the whole body in stage length, or of the current chunk in chunkData.
    qint64 remaining_ = 0;
    // Stays empty until a final status line is read, and is kept when the body fails later, so an
    // answer can carry both a status and an error.
    std::optional<int> status_;
    QByteArray body_;
    qint64 received_ = 0;
    platform::Clock::Duration lastActivity_{};
    std::unique_ptr<platform::Timer> whole_;
    std::unique_ptr<platform::Timer> idle_;
    std::unique_ptr<platform::Timer> spent_;
    bool timedOut_ = false;
    bool tooLarge_ = false;
    bool answered_ = false;
};

} // namespace

void callService(const ServiceCall& call, platform::Clock& clock, QObject* context,
                 std::function<void(ServiceAnswer)> done)
{
    const QString scheme = call.url.scheme();
    if (!call.url.isValid() || call.url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        // Queued like every other answer, so done does not run inside callService even when
        // nothing is sent.
        platform::postQueued(context, [done = std::move(done)] {
            ServiceAnswer none;
            none.error = QNetworkReply::ProtocolUnknownError;
            done(none);
        });
        return;
    }
    // The call belongs to context until it has answered, then deletes itself.
    auto* pending = new PendingCall(context, clock, call, std::move(done));
    pending->start(call);
}

} // namespace services
