#pragma once

// What the windows' processes resolve to, kept for each process's life so that a listing reads
// nothing of a process it knows: the program it runs (/proc/<pid>/exe, read once) and the desktop
// entry its windows were matched to (matched again only when the entries were read anew or the window
// names itself otherwise). A process is held by a handle that tells when it ends, so that another
// process under a reused id is read afresh; where no handle can be had, it is known by its id and its
// start time, read on every listing.

#include "platform/x11/X11Windows.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace platform::x11 {

struct DesktopEntry;

class ProcessApplications {
public:
    struct Process {
        std::optional<QDateTime> launched;
        QString program; // absolute, empty when it cannot be read
    };
    using Match = std::function<std::optional<DesktopEntry>(const QString& program)>;

    // The process's start time and its program, read again only once the process is known to have ended
    // (or, without a handle on it, whenever its start time differs).
    Process process(qint64 pid);
    // The entry that match gives for the window that names the process, kept while generation (the
    // entries' reading) and the window's names stay the same.
    std::optional<DesktopEntry> entry(qint64 pid, const WindowRecord& named, uint64_t generation, const Match& match);
    // Forgets every process but these: those that own no window now.
    void keepOnly(const std::set<qint64>& pids);

private:
    struct Kept;
    std::mutex mutex_;
    std::map<qint64, std::shared_ptr<Kept>> kept_;
};

} // namespace platform::x11
