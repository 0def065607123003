#pragma once

#include "platform/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// A running process of this user on this display, as the single-instance check sees it.
struct RunningCopy {
    qint64 processID = 0;
    // The executable's file name; none when it cannot be read.
    std::optional<QString> executableName;
    std::optional<QDateTime> launchDate;
    bool finishedLaunching = false;
    bool terminated = false;
};

// Why the lock could not be taken: the error number of the call that failed (0: something other
// than a regular file is at the lock's place) and the path it was about.
struct InstanceLockError {
    int errorNumber = 0;
    QString path;
    QString description() const;
};

// What a second start hands to the copy that runs: the picture files it was given, or, for a plain
// start, a request to show itself.
struct HandOverMessage {
    bool reopen = false;
    QStringList files;
};

// The processes, the lock file and the local socket that keep one copy per user and display.
class InstanceSystem {
public:
    virtual ~InstanceSystem() = default;

    virtual RunningCopy currentCopy() const = 0;
    // Processes of this user on this display, this one included, in process-table order.
    virtual std::vector<RunningCopy> runningCopies() const = 0;

    // The folder of the program's own data, made (owner-only) with its parents when missing.
    virtual Expected<QString, InstanceLockError> makeDataFolder() = 0;
    // The display this copy serves, fit for a file name ("_1" for ":1.0"); empty when there is none.
    virtual QString displayName() const = 0;
    // Opens (0600, never through a link, never anything but a regular file) and locks the file; the
    // lock is held until the process ends. False when another process holds it.
    virtual Expected<bool, InstanceLockError> acquireLock(const QString& path) = 0;

    // Second start: hands the message to the copy that listens and waits (a few seconds at most)
    // until that copy has taken it. The error says why it could not be delivered.
    virtual Expected<Done, QString> handOver(const HandOverMessage& message) = 0;
    // First copy: accepts messages from this user's later starts. A message that is malformed,
    // too large or from another user is dropped, and so is a name that is not an absolute path
    // (logged); onMessage runs on the main thread with what is left, when anything is.
    virtual Expected<Done, QString> listen(std::function<void(const HandOverMessage&)> onMessage) = 0;
};

// Keeps the absolute paths, logging the others: what a start may try to open. A name of something
// that is not a regular file is kept for the note that says it cannot be opened: the picture reader
// looks at it and never opens it.
QStringList acceptedFiles(const QStringList& paths);

} // namespace platform
