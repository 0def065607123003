#pragma once

#include "platform/x11/MainThreadLink.h"

#include <xcb/xcb.h>

#include <functional>

namespace platform::x11 {

class EventConnection;

// Follows the owner of _NET_WM_CM_S<screen>: whether a compositing manager runs. `changed` runs on
// the main thread with the new answer each time the selection changes hands; never after the watch
// is gone. Without XFixes the answer is read once and never changes.
class CompositingWatch {
public:
    CompositingWatch(EventConnection& events, std::function<void(bool)> changed);
    ~CompositingWatch();
    CompositingWatch(const CompositingWatch&) = delete;
    CompositingWatch& operator=(const CompositingWatch&) = delete;

    // As last read.
    bool managerRuns() const { return runs_; }

private:
    void ownerMayHaveChanged();

    EventConnection& events_;
    std::function<void(bool)> changed_;
    bool runs_ = false;
    int listener_ = 0;
    MainThreadLink link_;
};

} // namespace platform::x11
