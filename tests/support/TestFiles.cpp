/*
 * Helpers for tests that read, write and list files, refuse exclusive renames, measure peak memory
 * through /proc and restore environment variables. The memory figures belong to the whole process,
 * so what other threads allocate during the run counts too.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <time.h>

namespace testsupport {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode)
{
    QFile f(path);
    // A failure returns from this function only; the caller goes on.
    ASSERT_TRUE(f.open(mode)) << path.toStdString();
    f.write(data);
}

std::vector<std::string> entries(const QString& path)
{
    std::vector<std::string> names;
    for (const QString& name :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names.push_back(name.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

platform::linuxos::Syscalls withoutExclusiveRename(int refusal)
{
    platform::linuxos::Syscalls sys = platform::linuxos::Syscalls::real();
    sys.renameat2 = [refusal](int a, const char* b, int c, const char* d, unsigned flags) {
        // Renames without this flag still reach the kernel.
        if (flags & RENAME_NOREPLACE) {
            errno = refusal;
            return -1;
        }
        return ::renameat2(a, b, c, d, flags);
    };
    return sys;
}

namespace {

// A field of /proc/self/status in KB, or -1.
qint64 statusKB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name that starts the same; the line "VmRSS:
    // 5120 kB" then gives 5120.
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong();
    return -1;
}

} // namespace

qint64 peakMemoryGrowthKB(const std::function<void()>& run)
{
    // 5 sets the peak back to the resident memory of the moment.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Unbuffered, so that a refusal by the kernel shows in the result of the write.
    const bool reset = clearRefs.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clearRefs.write("5", 1) == 1;
    clearRefs.close();
    const qint64 before = statusKB("VmRSS");
    run();
    const qint64 peak = statusKB("VmHWM");
    EXPECT_TRUE(reset && before > 0 && peak > 0) << "the peak memory of this process cannot be read";
    // With 40000 resident before and a peak of 65000, the growth is 25000.
    return peak - before;
}

// The flag tells a variable set to nothing from one not set at all. Only the pointer to the name
// is kept, so the name must outlive the guard.
EnvGuard::EnvGuard(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}

EnvGuard::~EnvGuard()
{
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
    ::tzset();
}

} // namespace testsupport
