#pragma once

#include "look/Shortcut.h"
#include "platform/GlobalHotKeys.h"

#include <map>
#include <vector>

namespace prefs {

// The combinations registered with the system now, each with the number its presses carry under our
// signature. Numbers are handed out in order and never reused while the program runs.
class HotKeyRegistrations {
public:
    struct Registration {
        quint32 id = 0;
        platform::GlobalHotKeys::Ref ref = 0;
    };

    static constexpr quint32 signature = 0x51424854; // 'QBHT'

    explicit HotKeyRegistrations(platform::GlobalHotKeys& system) : system_(system) {}

    // All or nothing: when the system refuses one, those of this call are given back. Combinations
    // registered already stay as they are.
    bool registerAll(const std::vector<look::Shortcut>& shortcuts);
    void unregister(const look::Shortcut& shortcut);
    // Gives back every combination not in `keep`.
    void keepOnly(const std::vector<look::Shortcut>& keep);
    void unregisterEverything();

    bool contains(const look::Shortcut& shortcut) const { return registered_.contains(shortcut); }
    const std::map<look::Shortcut, Registration>& registered() const { return registered_; }
    quint32 nextID() const { return nextID_; }

private:
    platform::GlobalHotKeys& system_;
    std::map<look::Shortcut, Registration> registered_;
    quint32 nextID_ = 0;
};

} // namespace prefs
