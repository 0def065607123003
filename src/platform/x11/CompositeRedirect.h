#pragma once

// The root's subwindows redirected on the event connection while no compositing manager holds them
// redirected itself, so that every window has a pixmap to name, also where another covers it.
//
// A manager takes its selection first and redirects the windows only once it is ready to paint them
// (picom: from a few hundred milliseconds to seconds later on a busy machine). Until then ours stays,
// or no window's pixmap could be named; it is given back once the manager's own redirect is in
// place, so that a manager that later leaves a full-screen window unredirected is not overruled.

#include "platform/Clock.h"

#include <QObject>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

namespace platform::x11 {

class EventConnection;

class CompositeRedirect {
public:
    // On the main thread, which every call must use. Without Composite 0.4 it never redirects.
    CompositeRedirect(EventConnection& events, Clock& clock);
    ~CompositeRedirect();
    CompositeRedirect(const CompositeRedirect&) = delete;
    CompositeRedirect& operator=(const CompositeRedirect&) = delete;

    // Whether a compositing manager owns the selection now.
    void follow(bool managerRuns);
    // True while ours is held.
    bool holds() const { return held_; }

private:
    bool managerRedirects();
    void hold(bool hold);
    void checkAgainLater();

    EventConnection& events_;
    Clock& clock_;
    bool canRedirect_ = false;
    bool held_ = false;
    // Ours, never mapped: a manager's redirect of the root's subwindows covers it too.
    xcb_window_t probe_ = 0;
    std::chrono::milliseconds nextCheck_{};
    std::unique_ptr<Timer> check_;
    QObject context_;
};

} // namespace platform::x11
