#include "platform/linux/LinuxInstanceSystem.h"

#include "platform/Log.h"
#include "platform/ProcessInfo.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray handOverOpenHeader = QByteArrayLiteral("QUILLBOX-OPEN\n");
const QByteArray handOverReopenHeader = QByteArrayLiteral("QUILLBOX-REOPEN\n");
// The listener's answers: the message was taken, or the connection was dropped to make room for a
// newer one and the sender may come back in a moment. A message that was refused gets no answer.
const QByteArray answerTaken = QByteArrayLiteral("OK\n");
const QByteArray answerBusy = QByteArrayLiteral("BUSY\n");
// A peer has this long to send its message: a few KB take microseconds, so a slower peer is one
// that holds the connection shut.
constexpr int connectionDeadlineMs = 1000;
// Peers waiting to be accepted: the listener takes them at once, so a deep queue costs nothing and
// keeps a real start from waiting in connect() while others flood it.
constexpr int listenBacklog = 64;

// ":1.0" and ":1" are the same display for us: the screen number is left out.
QByteArray instanceDisplay(QByteArray display)
{
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.lastIndexOf('.');
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return display;
}

QByteArray socketSafeName(const QByteArray& text)
{
    QByteArray out;
    for (char c : text)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return out;
}

void answer(int fd, const QByteArray& bytes)
{
    (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

QByteArray displayForNames()
{
    return socketSafeName(instanceDisplay(qgetenv("DISPLAY")));
}

} // namespace

QString LinuxInstanceSystem::displayName() const
{
    return QString::fromLatin1(displayForNames());
}

QByteArray LinuxInstanceSystem::socketAddress()
{
    const QByteArray display = displayForNames();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + "/com.quillbox.mac." + display + ".socket";
    return QByteArray(1, '\0') + "com.quillbox.mac." + QByteArray::number(getuid()) + "." + display;
}

namespace {

bool fillSocketAddress(const QByteArray& address, sockaddr_un& sa, socklen_t& length)
{
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    if (address.size() >= qsizetype(sizeof sa.sun_path))
        return false;
    std::memcpy(sa.sun_path, address.constData(), size_t(address.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()) + (address.startsWith('\0') ? 0 : 1));
    return true;
}

std::optional<uid_t> socketPeerUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return cred.uid;
}

std::optional<QString> processExecutable(const QByteArray& pid)
{
    char target[4096];
    const ssize_t n = readlink(QByteArray("/proc/" + pid + "/exe").constData(), target, sizeof target - 1);
    if (n <= 0)
        return std::nullopt;
    QByteArray path(target, n);
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

std::optional<QByteArray> processEnvironmentValue(const QByteArray& pid, const QByteArray& name)
{
    QFile file(QString::fromLatin1("/proc/" + pid + "/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return std::nullopt;
}

bool processIsGone(const QByteArray& pid)
{
    const std::optional<QList<QByteArray>> fields = processStatFields(pid.toLongLong());
    return !fields || fields->front() == "Z" || fields->front() == "X";
}

} // namespace

// One accepted peer, read without blocking until it closes its side or its time is up.
class LinuxInstanceSystem::Connection final : public QObject {
public:
    Connection(LinuxInstanceSystem& owner, int fd) : owner_(owner), fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { done(Ending::timedOut); });
        deadline_.start(connectionDeadlineMs);
    }
    ~Connection() override { ::close(fd_); }

    int fd() const { return fd_; }

    // Takes what has arrived; at the message's end (or its overflow) the owner hears of it.
    void read()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                bytes_.append(chunk, n);
                if (bytes_.size() > maxMessageSize)
                    return done(Ending::overflowed);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            return done(Ending::complete);
        }
    }

private:
    void done(Ending ending)
    {
        notifier_.setEnabled(false);
        deadline_.stop();
        owner_.finished(this, bytes_, ending);
    }

    LinuxInstanceSystem& owner_;
    int fd_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    QByteArray bytes_;
};

LinuxInstanceSystem::LinuxInstanceSystem(QObject* parent) : QObject(parent) {}

LinuxInstanceSystem::~LinuxInstanceSystem()
{
    notifier_.reset();
    connections_.clear();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (!boundPath_.isEmpty())
        ::unlink(boundPath_.constData());
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

RunningCopy LinuxInstanceSystem::currentCopy() const
{
    const qint64 pid = getpid();
    return {pid, processExecutable(QByteArray::number(pid)), processLaunchTime(pid), false, false};
}

std::vector<RunningCopy> LinuxInstanceSystem::runningCopies() const
{
    std::vector<RunningCopy> out;
    const QByteArray display = instanceDisplay(qgetenv("DISPLAY"));
    DIR* proc = opendir("/proc");
    if (!proc)
        return out;
    while (dirent* entry = readdir(proc)) {
        const QByteArray pid(entry->d_name);
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        struct stat st {};
        if (stat(QByteArray("/proc/" + pid).constData(), &st) != 0 || st.st_uid != getuid())
            continue;
        // Only processes of our own executable are worth reading the environment of.
        const std::optional<QString> name = processExecutable(pid);
        if (!name || name->toUtf8() != executable)
            continue;
        const std::optional<QByteArray> theirs = processEnvironmentValue(pid, "DISPLAY");
        if (!theirs || instanceDisplay(*theirs) != display)
            continue;
        out.push_back({id, name, processLaunchTime(id), false, processIsGone(pid)});
    }
    closedir(proc);
    return out;
}

Expected<QString, InstanceLockError> LinuxInstanceSystem::makeDataFolder()
{
    QByteArray base = qgetenv("XDG_DATA_HOME");
    if (base.isEmpty() || !base.startsWith('/'))
        base = qgetenv("HOME") + "/.local/share";
    const QByteArray folder = base + "/com.quillbox.mac";
    QByteArray partial;
    for (const QByteArray& part : folder.split('/')) {
        if (part.isEmpty())
            continue;
        partial += '/' + part;
        if (mkdir(partial.constData(), 0700) != 0 && errno != EEXIST)
            return unexpected(InstanceLockError{errno, QFile::decodeName(partial)});
    }
    // The folder itself is ours: a link or anything else in its place is not followed.
    struct stat st {};
    if (lstat(folder.constData(), &st) != 0)
        return unexpected(InstanceLockError{errno, QFile::decodeName(folder)});
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return unexpected(InstanceLockError{ENOTDIR, QFile::decodeName(folder)});
    return QFile::decodeName(folder);
}

Expected<bool, InstanceLockError> LinuxInstanceSystem::acquireLock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(InstanceLockError{errno, path});
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(InstanceLockError{0, path});
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = fd;
        return true;
    }
    const int lockError = errno;
    if (::close(fd) != 0)
        return unexpected(InstanceLockError{errno, path});
    if (lockError == EWOULDBLOCK)
        return false;
    return unexpected(InstanceLockError{lockError, path});
}

QByteArray LinuxInstanceSystem::encode(const HandOverMessage& message)
{
    if (message.reopen)
        return handOverReopenHeader;
    QByteArray out = handOverOpenHeader;
    for (const QString& file : message.files)
        out += QFile::encodeName(file) + '\0';
    return out;
}

std::optional<HandOverMessage> LinuxInstanceSystem::decode(const QByteArray& bytes)
{
    if (bytes == handOverReopenHeader)
        return HandOverMessage{true, {}};
    if (!bytes.startsWith(handOverOpenHeader) || bytes.size() == handOverOpenHeader.size() || !bytes.endsWith('\0'))
        return std::nullopt;
    HandOverMessage message;
    QList<QByteArray> parts = bytes.mid(handOverOpenHeader.size()).split('\0');
    parts.removeLast();
    for (const QByteArray& part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        message.files.append(QFile::decodeName(part));
    }
    return message;
}

namespace {

enum class Attempt { delivered, tryAgain, failed };

// One connection to the listening copy: the message sent, then its answer awaited.
Attempt deliverOnce(const sockaddr_un& sa, socklen_t length, const QByteArray& bytes, const QDeadlineTimer& deadline,
                    QString& why)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return Attempt::failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const qint64 left = std::max<qint64>(deadline.remainingTime(), 1);
    const timeval timeout{time_t(left / 1000), suseconds_t(left % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) != 0) {
        const int error = errno;
        // A copy that is still starting has not bound its socket yet; a full queue empties.
        if (error == ENOENT || error == ECONNREFUSED) {
            why = QStringLiteral("no running copy answers on its socket");
            return Attempt::tryAgain;
        }
        if (error == EAGAIN) {
            why = QStringLiteral("the running copy is busy with other hand-overs");
            return Attempt::tryAgain;
        }
        why = QString::fromLocal8Bit(std::strerror(error));
        return Attempt::failed;
    }
    // An abstract name can be taken by anyone: only a copy of our own user gets the paths.
    if (socketPeerUser(fd) != getuid()) {
        why = QStringLiteral("the socket belongs to another user");
        return Attempt::failed;
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a busy listener may have answered and closed already: its answer says so
        written += n;
    }
    shutdown(fd, SHUT_WR);
    QByteArray reply;
    char chunk[16];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // EWOULDBLOCK is EAGAIN on Linux.
        if (n < 0 && errno == EAGAIN) {
            why = QStringLiteral("the running copy did not answer");
            return Attempt::failed;
        }
        if (n <= 0 || reply.size() > 16)
            break;
        reply.append(chunk, n);
        // An answer is one line: the connection may close only when the listener next gets to it.
        if (reply.endsWith('\n'))
            break;
    }
    if (reply == answerTaken)
        return Attempt::delivered;
    if (reply == answerBusy) {
        why = QStringLiteral("the running copy is busy with other hand-overs");
        return Attempt::tryAgain;
    }
    why = QStringLiteral("the running copy did not take it");
    return Attempt::failed;
}

} // namespace

Expected<Done, QString> LinuxInstanceSystem::handOver(const HandOverMessage& message)
{
    sockaddr_un sa;
    socklen_t length = 0;
    if (!fillSocketAddress(socketAddress(), sa, length))
        return unexpected(QStringLiteral("the socket's name is too long"));
    const QByteArray bytes = encode(message);
    if (bytes.size() > maxMessageSize)
        return unexpected(QStringLiteral("too many files at once"));
    const QDeadlineTimer deadline(handOverPatienceMs_);
    QString why;
    for (;;) {
        const Attempt attempt = deliverOnce(sa, length, bytes, deadline, why);
        if (attempt == Attempt::delivered)
            return Done{};
        if (attempt == Attempt::failed || deadline.hasExpired())
            return unexpected(why);
        ::usleep(useconds_t(std::clamp<qint64>(deadline.remainingTime(), 0, 100) * 1000));
    }
}

Expected<Done, QString> LinuxInstanceSystem::listen(std::function<void(const HandOverMessage&)> onMessage)
{
    const QByteArray address = socketAddress();
    sockaddr_un sa;
    socklen_t length = 0;
    if (!fillSocketAddress(address, sa, length))
        return unexpected(QStringLiteral("the socket's name is too long"));
    const bool inFolder = !address.startsWith('\0');
    if (inFolder) {
        // We hold the instance lock, so a socket left here is a crashed run's; nothing else is removed.
        struct stat st {};
        if (lstat(address.constData(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid())
                return unexpected(QStringLiteral("something else is at the socket's place"));
            ::unlink(address.constData());
        }
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0 || (inFolder && chmod(address.constData(), 0600) != 0)
        || ::listen(fd, listenBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        return unexpected(QString::fromLocal8Bit(std::strerror(error)));
    }
    listenFd_ = fd;
    if (inFolder)
        boundPath_ = address;
    onMessage_ = std::move(onMessage);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
    return Done{};
}

void LinuxInstanceSystem::accept()
{
    // A few at a time: peers that come back as fast as they are dropped would otherwise keep this
    // loop going for ever, and the messages that have arrived would never be read. The notifier
    // comes back for the rest.
    for (int taken = 0; taken < maxConnections; ++taken) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (socketPeerUser(fd) != getuid()) {
            qCWarning(lcLaunch) << "A hand-over from another user was refused.";
            ::close(fd);
            continue;
        }
        if (qsizetype(connections_.size()) >= maxConnections)
            makeRoom();
        connections_.push_back(std::make_unique<Connection>(*this, fd));
    }
}

void LinuxInstanceSystem::makeRoom()
{
    // Messages that have arrived whole are taken first, however many peers keep connecting.
    for (std::size_t i = 0; i < connections_.size();) {
        Connection* connection = connections_[i].get();
        connection->read();
        if (i < connections_.size() && connections_[i].get() == connection)
            ++i;
    }
    if (qsizetype(connections_.size()) < maxConnections)
        return;
    // Peers that connect and hold on cannot keep a real start out: the oldest unfinished one goes,
    // told to come back (a real start does; one that holds on has nothing to bring).
    // Said once and then at every thousandth: peers that come back at once would fill the log.
    if (dropped_++ % 1000 == 0)
        qCWarning(lcLaunch) << "The oldest unfinished hand-over was dropped to make room for a newer one;" << dropped_
                            << "so far.";
    answer(connections_.front()->fd(), answerBusy);
    connections_.erase(connections_.begin());
}

void LinuxInstanceSystem::finished(Connection* connection, const QByteArray& bytes, Ending ending)
{
    std::optional<HandOverMessage> message;
    if (ending == Ending::overflowed)
        qCWarning(lcLaunch) << "A hand-over larger than" << maxMessageSize << "bytes was dropped.";
    else if (ending == Ending::timedOut)
        qCWarning(lcLaunch) << "A hand-over that did not arrive within" << connectionDeadlineMs << "ms was dropped.";
    else if (!(message = decode(bytes)))
        qCWarning(lcLaunch) << "A malformed hand-over was dropped.";
    else
        answer(connection->fd(), answerTaken);
    // The peer learns at once that nothing more comes; the descriptor itself goes a little later.
    ::shutdown(connection->fd(), SHUT_RDWR);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->get() == connection) {
            it->release()->deleteLater();
            connections_.erase(it);
            break;
        }
    }
    if (!message)
        return;
    message->files = acceptedFiles(message->files);
    if ((message->reopen || !message->files.isEmpty()) && onMessage_)
        onMessage_(*message);
}

} // namespace platform
