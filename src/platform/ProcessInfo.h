#pragma once

#include <QDateTime>

#include <optional>

namespace platform {

// When the process started, read from the kernel; none when the process is gone or unreadable.
// The same process always gives the same moment.
std::optional<QDateTime> processLaunchTime(qint64 pid);

} // namespace platform
