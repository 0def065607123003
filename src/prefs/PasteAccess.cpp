/*
 * Caches whether the system lets this program post key events: read at construction, asked again
 * by refresh(), and announced on every assignment, even an unchanged one.
 */
#include "prefs/PasteAccess.h"

#include "platform/PasteTargetSystem.h"

namespace prefs {

PasteAccess::PasteAccess(platform::PasteTargetSystem& system, QObject* parent)
    : QObject(parent), system_(system), allowed_(system.canPostEvents())
{
}

void PasteAccess::setAllowed(bool allowed)
{
    allowed_ = allowed;
    Q_EMIT allowedChanged(allowed_);
}

bool PasteAccess::allowedNow() const
{
    return system_.canPostEvents();
}

void PasteAccess::refresh()
{
    setAllowed(allowedNow());
}

} // namespace prefs
