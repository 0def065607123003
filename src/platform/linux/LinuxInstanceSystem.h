#pragma once

#include "platform/InstanceSystem.h"

#include <QByteArray>
#include <QObject>

#include <memory>

namespace platform {

// /proc, flock and a Unix socket: in $XDG_RUNTIME_DIR when it is set, else in the abstract
// namespace, named by user and display either way.
class LinuxInstanceSystem final : public QObject, public InstanceSystem {
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageSize = 64 * 1024;
    static constexpr int maxConnections = 8;
    static inline const QByteArray executable = QByteArrayLiteral("quillbox");

    explicit LinuxInstanceSystem(QObject* parent = nullptr);
    ~LinuxInstanceSystem() override;

    RunningCopy currentCopy() const override;
    std::vector<RunningCopy> runningCopies() const override;
    Expected<QString, InstanceLockError> makeDataFolder() override;
    QString displayName() const override;
    Expected<bool, InstanceLockError> acquireLock(const QString& path) override;
    Expected<Done, QString> handOver(const HandOverMessage& message) override;
    Expected<Done, QString> listen(std::function<void(const HandOverMessage&)> onMessage) override;

    // The wire form of a message, and its reading (none when malformed). Paths are not checked here.
    static QByteArray encode(const HandOverMessage& message);
    static std::optional<HandOverMessage> decode(const QByteArray& bytes);
    // Where later starts find this one, from the environment of now: a path, or an abstract name
    // that begins with a NUL byte.
    static QByteArray socketAddress();

    // Peers accepted and not yet read to their end.
    qsizetype openConnections() const { return qsizetype(connections_.size()); }
    // How long a later start keeps trying while the copy that runs is still starting or busy.
    void setHandOverPatience(int milliseconds) { handOverPatienceMs_ = milliseconds; }

private:
    class Connection;
    enum class Ending { complete, overflowed, timedOut };
    void accept();
    // Frees a connection slot when all are taken.
    void makeRoom();
    void finished(Connection* connection, const QByteArray& bytes, Ending ending);

    int handOverPatienceMs_ = 5000;
    qint64 dropped_ = 0;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QByteArray boundPath_;
    std::unique_ptr<class QSocketNotifier> notifier_;
    std::function<void(const HandOverMessage&)> onMessage_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace platform
