/*
 * Keeps a map from combination to system registration in step with what the system holds. A batch
 * is registered in full or undone, and the removing methods take an entry out of the map before
 * its ref goes back to the system.
 */
#include "prefs/HotKeyRegistrations.h"

#include <algorithm>
#include <utility>

namespace prefs {

using look::Shortcut;

bool HotKeyRegistrations::registerAll(const std::vector<Shortcut>& shortcuts)
{
    std::map<Shortcut, Registration> batch;
    for (const Shortcut& shortcut : shortcuts) {
        // A combination listed twice or already held is skipped and counts as success, so true
        // does not mean that this call registered it.
        if (registered_.contains(shortcut) || batch.contains(shortcut))
            continue;
        // A refused number is spent too: from 4, one shortcut gets 5, the next is refused with 6,
        // and the following call starts at 7.
        ++nextID_; // wraps around without a check
        const auto ref = system_.registerHotKey(shortcut.code, shortcut.flags, {signature, nextID_});
        if (!ref) {
            for (const auto& [taken, registration] : batch)
                system_.unregisterHotKey(registration.ref);
            return false;
        }
        batch[shortcut] = {nextID_, *ref};
    }
    registered_.merge(batch);
    return true;
}

void HotKeyRegistrations::unregister(const Shortcut& shortcut)
{
    auto found = registered_.find(shortcut);
    if (found == registered_.end())
        return;
    // Copied first, because erase destroys the entry that holds it.
    const auto ref = found->second.ref;
    registered_.erase(found);
    system_.unregisterHotKey(ref);
}

void HotKeyRegistrations::keepOnly(const std::vector<Shortcut>& keep)
{
    for (auto it = registered_.begin(); it != registered_.end();) {
        if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
            const auto ref = it->second.ref;
            it = registered_.erase(it);
            system_.unregisterHotKey(ref);
        } else {
            ++it;
        }
    }
}

void HotKeyRegistrations::unregisterEverything()
{
    auto all = std::exchange(registered_, {});
    for (const auto& [shortcut, registration] : all)
        system_.unregisterHotKey(registration.ref);
}

} // namespace prefs
