/*
 * Decides whether this process may go on running. claim() first searches the running copies for
 * one that isEarlierInstance() puts ahead, and only when there is none makes the data folder and
 * takes the lock file in it. The search picks one survivor among copies that see each other; the
 * lock then settles the cases the search did not.
 */
#include "shell/InstanceGuard.h"

#include "platform/Log.h"

namespace shell::InstanceGuard {

QString lockFileName(const QString& display)
{
    if (display.isEmpty())
        return QStringLiteral("Quillbox.instance.lock");
    return QStringLiteral("Quillbox.instance.") + display + QStringLiteral(".lock");
}

platform::Expected<bool, QString> claim(platform::InstanceSystem& system)
{
    if (findOtherInstance(system))
        return false;
    const auto folder = system.makeDataFolder();
    // Holds the folder's error or, further down, the lock's, so that both failures share one log
    // line and one return.
    platform::InstanceLockError error = folder ? platform::InstanceLockError{} : folder.error();
    if (folder) {
        const auto held = system.acquireLock(*folder + QLatin1Char('/') + lockFileName(system.displayName()));
        if (held)
            return *held;
        error = held.error();
    }
    qCCritical(lcLaunch) << "Could not acquire the local instance lock.";
    return platform::unexpected(error.description());
}

std::optional<platform::RunningCopy> findOtherInstance(const platform::InstanceSystem& system)
{
    const platform::RunningCopy current = system.currentCopy();
    for (const platform::RunningCopy& copy : system.runningCopies()) {
        if (isEarlierInstance(copy, current))
            return copy;
    }
    return std::nullopt;
}

bool isEarlierInstance(const platform::RunningCopy& other, const platform::RunningCopy& current)
{
    if (other.processID == current.processID || other.terminated || !isSameApplication(other.executableName))
        return false;
    if (other.finishedLaunching)
        return true;
    // Start times decide only when both are known and differ. Otherwise process 410 goes ahead of
    // process 415.
    if (other.launchDate && current.launchDate && *other.launchDate != *current.launchDate)
        return *other.launchDate < *current.launchDate;
    return other.processID < current.processID;
}

bool isSameApplication(const std::optional<QString>& executable)
{
    return executable == executableName;
}

} // namespace shell::InstanceGuard
