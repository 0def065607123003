#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "platform/linux/LinuxFileSystem.h"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The whole file, or nothing when it cannot be read.
QByteArray readAll(const QString& path);

// Writes data, failing the running test when the file cannot be opened.
void writeFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly);

// Every entry of a folder, hidden ones too, in byte order (readable in failure messages).
std::vector<std::string> entries(const QString& path);

// The real system calls, except that an exclusive rename is refused with `refusal`, as on a volume
// that has none.
platform::linuxos::Syscalls withoutExclusiveRename(int refusal = EINVAL);

// How far this process's peak resident memory rose while `run` ran above what was resident just
// before, in KB. Fails the running test where /proc does not tell.
qint64 peakMemoryGrowthKB(const std::function<void()>& run);

// Restores an environment variable (and the time-zone state that may hang on it) when it goes.
class EnvGuard {
public:
    explicit EnvGuard(const char* name);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace testsupport
