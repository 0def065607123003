#include "platform/ProcessInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <unistd.h>

namespace platform {

namespace {

std::optional<qint64> readBootTimeSeconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = stat.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 v = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return v;
        }
    }
    return std::nullopt;
}

// Read once: the kernel works it out from the clock each time, so that it can move by a second
// when the clock is set, and a process's start must stay the same moment.
std::optional<qint64> bootTimeSeconds()
{
    static const std::optional<qint64> boot = readBootTimeSeconds();
    return boot;
}

} // namespace

std::optional<QDateTime> processLaunchTime(qint64 pid)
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
    const auto boot = bootTimeSeconds();
    if (!ok || hz <= 0 || !boot)
        return std::nullopt;
    const qint64 msSinceBoot = ticks * 1000 / hz;
    return QDateTime::fromMSecsSinceEpoch(*boot * 1000 + msSinceBoot, Qt::UTC);
}

QString processExecutable(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

} // namespace platform
