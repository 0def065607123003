#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>

namespace testsupport {

// A service that takes the connection and then does what the test says with it: drop it as soon as
// bytes come, say nothing, or record the whole request and answer 204 (the raw bytes, which a
// ready-made server would take apart). Only requests for `path` count: any other request (the
// program's other services share the base) is answered 404 and left out of the record.
class RawService : public QObject {
public:
    enum class Mode { drop, silent, record };

    explicit RawService(Mode mode, QByteArray path = "/api/feedback")
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this, mode, path] {
            QTcpSocket* socket = server_.nextPendingConnection();
            auto pending = std::make_shared<QByteArray>();
            auto ours = std::make_shared<std::optional<bool>>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, mode, path, pending, ours] {
                const QByteArray bytes = socket->readAll();
                if (!ours->has_value()) {
                    *pending += bytes;
                    const qsizetype lineEnd = pending->indexOf("\r\n");
                    if (lineEnd < 0)
                        return;
                    const QList<QByteArray> line = pending->left(lineEnd).split(' ');
                    *ours = line.size() >= 2 && line[1] == path;
                    if (!**ours) {
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    received += pending->size();
                    request += *pending;
                    socket_ = socket;
                } else if (**ours) {
                    received += bytes.size();
                    request += bytes;
                } else {
                    return;
                }
                if (mode == Mode::drop)
                    socket->abort();
                if (mode == Mode::record && complete())
                    socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
            });
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    QUrl endpoint() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/feedback").arg(server_.serverPort())); }

    QByteArray head() const { return request.left(request.indexOf("\r\n\r\n") + 2); }
    QByteArray body() const { return request.mid(request.indexOf("\r\n\r\n") + 4); }
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head().split('\n'))
            if (line.toLower().startsWith(QByteArray(name.toLower() + ": ")))
                return line.mid(name.size() + 2).trimmed();
        return "(none)";
    }

    // A bit of an answer, then silence again.
    void trickle(const QByteArray& bytes) { socket_->write(bytes); }

    qint64 received = 0;
    QByteArray request;

private:
    QPointer<QTcpSocket> socket_;
    bool complete() const
    {
        return request.contains("\r\n\r\n") && body().size() >= header("Content-Length").toLongLong();
    }
    QTcpServer server_;
};

} // namespace testsupport
