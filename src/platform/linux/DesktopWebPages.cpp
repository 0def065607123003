#include "platform/linux/DesktopWebPages.h"

#include <QDesktopServices>

namespace platform::linuxos {

bool DesktopWebPages::open(const QUrl& page)
{
    // A handler for another scheme could be any program on the machine.
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(page);
}

} // namespace platform::linuxos
