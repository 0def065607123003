#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class Clock;

// When processes started, on the wall clock. The kernel counts a process's start on the boot clock,
// which no setting of the wall clock moves; it is placed after the moment of boot as `clock` told it
// when this was made, so that a later step of the wall clock moves no process's start.
class ProcessStarts {
public:
    explicit ProcessStarts(const Clock& clock);

    // None when the process is gone or unreadable.
    std::optional<QDateTime> launchTime(qint64 pid) const;

private:
    qint64 bootMs_; // the boot clock's zero, in milliseconds since the epoch
};

// The run's own process starts, made on first use: the same process always gives the same moment.
std::optional<QDateTime> processLaunchTime(qint64 pid);

// The fields of /proc/<pid>/stat after the command name, its state first; none when the process is
// gone or unreadable.
std::optional<QList<QByteArray>> processStatFields(qint64 pid);

// The absolute path of the program the process runs; empty when it is gone or not ours to read.
QString processExecutable(qint64 pid);

} // namespace platform
