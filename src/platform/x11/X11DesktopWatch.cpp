/*
 * Signals a change of the current desktop. The listener posts only the root window's notices for
 * one property; propertyChanged() then reads the value afresh and compares it with current_.
 */
#include "platform/x11/X11DesktopWatch.h"

#include "platform/x11/XConnection.h"

namespace platform::x11 {

X11DesktopWatch::X11DesktopWatch(EventConnection& events, QObject* parent) : DesktopWatch(parent), events_(events)
{
    const xcb_atom_t property = events_.atom("_NET_CURRENT_DESKTOP");
    const xcb_window_t root = events_.root();
    listener_ = events_.addListener([this, property, root, post = link_.poster()](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (notify->window == root && notify->atom == property)
            post([this] { propertyChanged(); });
    });
    // Selected before the first read, so that a switch in between still brings a notice.
    events_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    current_ = readCurrent();
}

X11DesktopWatch::~X11DesktopWatch()
{
    events_.removeListener(listener_);
}

std::optional<uint32_t> X11DesktopWatch::readCurrent()
{
    xcb_connection_t* c = events_.get();
    auto reply = propertyReply(c, requestProperty(c, events_.root(), events_.atom("_NET_CURRENT_DESKTOP"), 1));
    const auto values = readCardinals(reply.get());
    // No value is a state of its own: the property appearing or vanishing later also counts as a
    // change.
    if (values.empty())
        return std::nullopt;
    return values.front();
}

void X11DesktopWatch::propertyChanged()
{
    const auto now = readCurrent();
    if (now == current_)
        return;
    // Stored before the signal, so slots run with the new value in place.
    current_ = now;
    Q_EMIT currentDesktopChanged();
}

} // namespace platform::x11
