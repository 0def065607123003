#include "platform/x11/ProcessApplications.h"

#include "platform/ProcessInfo.h"
#include "platform/x11/X11WindowsApplications.h"

#include <algorithm>
#include <memory>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::x11 {

namespace {

// At most this many processes are held by a handle; those past it are known by their start time.
constexpr size_t maxHandles = 128;

// A handle on a process (a pidfd), or -1 where the kernel gives none.
int openProcess(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    return -1;
#endif
}

// While the process a handle holds runs, its id names no other process.
bool running(int handle)
{
    if (handle < 0)
        return false;
    pollfd ended{handle, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
}

} // namespace

struct ProcessApplications::Kept {
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        if (handle >= 0)
            ::close(handle);
    }

    int handle = -1; // while it runs, the process is the one read
    std::optional<QDateTime> launched;
    QString program;
    bool matched = false;
    uint64_t generation = 0;
    QByteArray names[4]; // the naming window's desktop file, application id, class and instance
    std::optional<DesktopEntry> entry;
};

ProcessApplications::Process ProcessApplications::process(qint64 pid)
{
    size_t handles = 0;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = kept_.find(pid); found != kept_.end() && running(found->second->handle))
            return {found->second->launched, found->second->program};
        handles = size_t(std::count_if(kept_.begin(), kept_.end(), [](const auto& k) { return k.second->handle >= 0; }));
    }
    // The handle is taken before the start is read: if its process still runs after, the start read is its own.
    int handle = pid > 0 && handles < maxHandles ? openProcess(pid) : -1;
    const std::optional<QDateTime> launched = processLaunchTime(pid);
    if (handle >= 0 && (!launched || !running(handle))) {
        ::close(handle);
        handle = -1;
    }
    std::lock_guard lock(mutex_);
    std::shared_ptr<Kept>& kept = kept_[pid];
    // A process whose start cannot be read may be gone, or another by now: nothing of it is kept.
    if (!kept || !launched || kept->launched != launched) {
        kept = std::make_shared<Kept>();
        kept->launched = launched;
        kept->program = processExecutable(pid);
    }
    if (handle >= 0) {
        if (kept->handle >= 0)
            ::close(kept->handle);
        kept->handle = handle;
    }
    Process p{kept->launched, kept->program};
    if (!launched)
        kept_.erase(pid);
    return p;
}

std::optional<DesktopEntry> ProcessApplications::entry(qint64 pid, const WindowRecord& named, uint64_t generation,
                                                       const Match& match)
{
    const QByteArray names[4] = {named.desktopFile, named.applicationID, named.className, named.instanceName};
    std::shared_ptr<Kept> kept;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = kept_.find(pid); found != kept_.end())
            kept = found->second;
    }
    if (!kept)
        return match(processExecutable(pid));
    {
        std::lock_guard lock(mutex_);
        if (kept->matched && kept->generation == generation && std::equal(names, names + 4, kept->names))
            return kept->entry;
    }
    std::optional<DesktopEntry> found = match(kept->program);
    std::lock_guard lock(mutex_);
    kept->matched = true;
    kept->generation = generation;
    std::copy(names, names + 4, kept->names);
    kept->entry = found;
    return found;
}

void ProcessApplications::keepOnly(const std::set<qint64>& pids)
{
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& kept) { return !pids.contains(kept.first); });
}

} // namespace platform::x11
