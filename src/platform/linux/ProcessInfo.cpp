#include "platform/ProcessInfo.h"

#include "platform/linux/SystemClock.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The process's start in milliseconds on the boot clock.
std::optional<qint64> startOnBootClock(qint64 pid)
{
    const std::optional<QList<QByteArray>> fields = processStatFields(pid);
    if (!fields)
        return std::nullopt;
    // Field 22 of the file (starttime) is the 20th after the name and state.
    constexpr int startTimeIndex = 22 - 3;
    if (fields->size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = (*fields)[startTimeIndex].toLongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || ticks < 0 || hz <= 0)
        return std::nullopt;
    return ticks * 1000 / hz;
}

} // namespace

std::optional<QList<QByteArray>> processStatFields(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // Read with one open and a read: every window of a listing asks, and QFile would also stat the file.
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The line is a few hundred bytes.
    char buffer[2048];
    ssize_t length = 0;
    while (length < ssize_t(sizeof buffer)) {
        const ssize_t n = ::read(fd, buffer + length, sizeof buffer - size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += n;
    }
    ::close(fd);
    const QByteArray text(buffer, qsizetype(length));
    // The command name in parentheses may itself hold spaces and parentheses: fields start after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return text.mid(close + 2).split(' ');
}

ProcessStarts::ProcessStarts(const Clock& clock)
    : bootMs_(clock.now().toMSecsSinceEpoch()
              - std::chrono::duration_cast<std::chrono::milliseconds>(clock.boot()).count())
{
}

std::optional<QDateTime> ProcessStarts::launchTime(qint64 pid) const
{
    const std::optional<qint64> start = startOnBootClock(pid);
    if (!start)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(bootMs_ + *start, Qt::UTC);
}

std::optional<QDateTime> processLaunchTime(qint64 pid)
{
    static const ProcessStarts starts{linuxos::SystemClock()};
    return starts.launchTime(pid);
}

QString processExecutable(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

} // namespace platform
