#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {

// When the process started, read from the kernel; none when the process is gone or unreadable.
// The same process always gives the same moment.
std::optional<QDateTime> processLaunchTime(qint64 pid);

// The absolute path of the program the process runs; empty when it is gone or not ours to read.
QString processExecutable(qint64 pid);

} // namespace platform
