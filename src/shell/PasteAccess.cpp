/*
 * Caches whether the system lets this process post events; setting or refreshing it emits
 * allowedChanged even when the value stays the same.
 */
#include "shell/PasteAccess.h"

#include "platform/PasteTargetSystem.h"

namespace shell {

PasteAccess::PasteAccess(platform::PasteTargetSystem& system, QObject* parent)
    : QObject(parent), system_(system), allowed_(system.canPostEvents())
{
}

void PasteAccess::setAllowed(bool allowed)
{
    allowed_ = allowed;
    Q_EMIT allowedChanged(allowed_);
}

void PasteAccess::refresh()
{
    setAllowed(system_.canPostEvents());
}

} // namespace shell
