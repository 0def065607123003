#include "platform/linux/LinuxScreenAccess.h"

#include <QtGlobal>

namespace platform::linuxos {

bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay)
{
    return sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

LinuxScreenAccess::LinuxScreenAccess()
    : wayland_(isWaylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY")))
{
}

} // namespace platform::linuxos
