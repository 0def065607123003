/*
 * Words a failed lock for people to read, and filters the file names a start was given, dropping
 * relative ones with a warning.
 */
#include "platform/InstanceSystem.h"

#include "platform/Log.h"

#include <QDir>

#include <cstring>

namespace platform {

QString InstanceLockError::description() const
{
    // Number 0 must not reach strerror, whose text for it describes success.
    const QString reason = errorNumber == 0 ? QStringLiteral("not a regular file")
                                            : QString::fromLocal8Bit(std::strerror(errorNumber));
    return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason;
}

QStringList acceptedFiles(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        if (QDir::isAbsolutePath(path))
            kept.append(path);
        else
            qCWarning(lcLaunch) << "A path that is not absolute was dropped:" << path;
    }
    return kept;
}

} // namespace platform
