#include "platform/InstanceSystem.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <sys/stat.h>

namespace platform {

QString InstanceLockError::description() const
{
    const QString reason = errorNumber == 0 ? QStringLiteral("not a regular file")
                                            : QString::fromLocal8Bit(std::strerror(errorNumber));
    return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason;
}

QStringList acceptedFiles(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        struct stat st {};
        if (QDir::isAbsolutePath(path) && stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            kept.append(path);
        else
            qCWarning(lcLaunch) << "A path that is not a picture file was dropped:" << path;
    }
    return kept;
}

} // namespace platform
