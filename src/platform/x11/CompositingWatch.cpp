/*
 * Tracks whether a compositing manager runs and calls back when that changes. XFixes events about
 * the selection's owner only prompt a fresh query, posted out of the event listener; the answer is
 * compared with the last one known. Without XFixes the state is read once, at construction, and
 * the callback never runs.
 */
#include "platform/x11/CompositingWatch.h"

#include "platform/x11/XConnection.h"

#include <xcb/xfixes.h>

namespace platform::x11 {

CompositingWatch::CompositingWatch(EventConnection& events, std::function<void(bool)> changed)
    : events_(events), changed_(std::move(changed))
{
    xcb_connection_t* c = events_.get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // XFixes expects a client to negotiate the version before its other requests; the reply
        // itself is not needed.
        Reply<xcb_xfixes_query_version_reply_t>(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        // One selection per screen: screen 0 gives _NET_WM_CM_S0.
        const xcb_atom_t selection = events_.atom("_NET_WM_CM_S" + std::to_string(events_.screenNumber()));
        const uint8_t notify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        CompositingWatch* self = this;
        listener_ = events_.addListener([notify, selection, self, post = link_.poster()](const xcb_generic_event_t* e) {
            // The top bit only marks events sent by another client, so it is masked off.
            if ((e->response_type & 0x7f) != notify)
                return;
            if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e)->selection != selection)
                return;
            post([self] { self->ownerMayHaveChanged(); });
        });
        // Several watches on one connection ask for the same events; none of them ever takes them back.
        xcb_xfixes_select_selection_input(c, events_.root(), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
    }
    // Read after selecting the events, so that a change in between still brings one.
    runs_ = events_.hasCompositingManager();
}

CompositingWatch::~CompositingWatch()
{
    if (listener_)
        events_.removeListener(listener_);
}

void CompositingWatch::ownerMayHaveChanged()
{
    const bool runs = events_.hasCompositingManager();
    // One manager replacing another directly leaves this true, so nothing is reported.
    if (runs == runs_)
        return;
    runs_ = runs;
    changed_(runs);
}

} // namespace platform::x11
