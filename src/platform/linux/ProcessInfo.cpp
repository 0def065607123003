#include "platform/ProcessInfo.h"

#include "platform/linux/SystemClock.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <chrono>

#include <unistd.h>

namespace platform {

namespace {

// The process's start in milliseconds on the boot clock.
std::optional<qint64> startOnBootClock(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The command name in parentheses may itself hold spaces and parentheses: fields start after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the file (starttime) is the 20th after the name and state.
    constexpr int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields[startTimeIndex].toLongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || ticks < 0 || hz <= 0)
        return std::nullopt;
    return ticks * 1000 / hz;
}

} // namespace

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
