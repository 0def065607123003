#include "platform/x11/ProcessApplications.h"

#include "platform/ProcessInfo.h"
#include "platform/x11/X11WindowsApplications.h"

#include <memory>

namespace platform::x11 {

struct ProcessApplications::Kept {
    std::optional<QDateTime> launched;
    QString program;
    bool matched = false;
    uint64_t generation = 0;
    QByteArray names[4]; // the naming window's desktop file, application id, class and instance
    std::optional<DesktopEntry> entry;
};

ProcessApplications::Process ProcessApplications::process(qint64 pid)
{
    const std::optional<QDateTime> launched = processLaunchTime(pid);
    std::lock_guard lock(mutex_);
    std::shared_ptr<Kept>& kept = kept_[pid];
    // A process whose start cannot be read may be gone, or another by now: nothing of it is kept.
    if (!kept || !launched || kept->launched != launched) {
        kept = std::make_shared<Kept>();
        kept->launched = launched;
        kept->program = processExecutable(pid);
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
