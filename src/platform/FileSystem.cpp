#include "platform/FileSystem.h"

#include <cstring>

namespace platform {

QString FileError::description() const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    if (path.isEmpty())
        return reason + QLatin1Char('.');
    return reason + QStringLiteral(": ") + path;
}

} // namespace platform
