#include "platform/x11/CompositeRedirect.h"

#include "platform/x11/XConnection.h"

#include <xcb/composite.h>

#include <algorithm>

namespace platform::x11 {

namespace {

// Soon after the selection is taken, then less and less often for a manager that takes its time (or
// never redirects, leaving the screen to the server).
constexpr std::chrono::milliseconds firstCheck{50};
constexpr std::chrono::milliseconds slowestCheck{2000};

} // namespace

CompositeRedirect::CompositeRedirect(EventConnection& events, Clock& clock) : events_(events), clock_(clock)
{
    // xcb closes a connection that is sent a request of an extension the server lacks.
    xcb_connection_t* c = events_.get();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    canRedirect_ = composite && composite->present
                   && takeReply<xcb_composite_query_version_reply>(c, xcb_composite_query_version(c, 0, 4));
    if (!canRedirect_)
        return;
    probe_ = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, 0, probe_, events_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_flush(c);
}

CompositeRedirect::~CompositeRedirect()
{
    check_.reset();
    hold(false);
    if (probe_) {
        xcb_destroy_window(events_.get(), probe_);
        xcb_flush(events_.get());
    }
}

void CompositeRedirect::follow(bool managerRuns)
{
    check_.reset();
    if (!canRedirect_)
        return;
    if (!managerRuns) {
        hold(true);
        return;
    }
    if (managerRedirects()) {
        hold(false);
        return;
    }
    hold(true);
    nextCheck_ = firstCheck;
    checkAgainLater();
}

void CompositeRedirect::checkAgainLater()
{
    check_ = clock_.after(nextCheck_, &context_, [this] {
        if (!events_.isConnected())
            return;
        if (managerRedirects()) {
            hold(false);
            return;
        }
        nextCheck_ = std::min(nextCheck_ * 2, slowestCheck);
        checkAgainLater();
    });
}

// Composite grants one client the manual redirect of a window: asking for it on our probe is refused
// exactly while a manager holds it. Inside a server grab, so that the manager's own request never
// meets ours and fails.
bool CompositeRedirect::managerRedirects()
{
    xcb_connection_t* c = events_.get();
    xcb_grab_server(c);
    int code = 0;
    const bool refused = events_.checkFailed(
        xcb_composite_redirect_window_checked(c, probe_, XCB_COMPOSITE_REDIRECT_MANUAL), &code);
    if (!refused)
        xcb_composite_unredirect_window(c, probe_, XCB_COMPOSITE_REDIRECT_MANUAL);
    xcb_ungrab_server(c);
    xcb_flush(c);
    return refused && code == XCB_ACCESS;
}

void CompositeRedirect::hold(bool hold)
{
    if (!canRedirect_ || hold == held_)
        return;
    xcb_connection_t* c = events_.get();
    if (hold) {
        held_ = !events_.checkFailed(
            xcb_composite_redirect_subwindows_checked(c, events_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    } else {
        xcb_composite_unredirect_subwindows(c, events_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        held_ = false;
    }
}

} // namespace platform::x11
