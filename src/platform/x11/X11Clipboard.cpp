#include "platform/x11/X11Clipboard.h"

#include "platform/x11/MainThreadLink.h"
#include "platform/x11/SelectionServer.h"
#include "platform/x11/XConnection.h"

#include <xcb/xfixes.h>

#include <chrono>
#include <condition_variable>

namespace platform::x11 {

namespace {

// Server times wrap after 49 days; `a` is at or after `b` when it is less than half a wrap ahead.
bool notBefore(xcb_timestamp_t a, xcb_timestamp_t b)
{
    return int32_t(a - b) >= 0;
}

} // namespace

struct X11Clipboard::Owner {
    std::unique_ptr<EventConnection> events;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t stampProperty = 0;
    // 0 without XFixes: then only our own loss of the selection is seen.
    uint8_t xfixesNotify = 0;
    std::unique_ptr<SelectionServer> server;
    int listener = 0;

    // Server times read off our own window, for the main thread.
    std::mutex stampMutex;
    std::condition_variable stampSeen;
    uint64_t stampsAsked = 0;
    uint64_t stampsSeen = 0;
    xcb_timestamp_t lastStamp = 0;
    // When we last gave the selection up ourselves: that change is no one else's.
    std::atomic<xcb_timestamp_t> releasedAt{0};
    std::atomic<bool> released{false};

    MainThreadLink link;

    ~Owner()
    {
        // The event thread ends before anything it uses goes.
        if (events)
            events->removeListener(listener);
        events.reset();
    }

    // Now on the server's clock: the time of a property change of our own.
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_connection_t* c = events->get();
        // A lost connection would never answer.
        if (xcb_connection_has_error(c))
            return std::nullopt;
        std::unique_lock lock(stampMutex);
        const uint64_t wanted = ++stampsAsked;
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, stampProperty, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(c);
        if (!stampSeen.wait_for(lock, std::chrono::seconds(2), [&] { return stampsSeen >= wanted; }))
            return std::nullopt;
        return lastStamp;
    }

    // Event thread: whether a change of owner that XFixes reports is another program's.
    bool changedByOthers(const xcb_xfixes_selection_notify_event_t& e) const
    {
        if (e.selection != clipboard || e.owner == window)
            return false;
        if (e.owner == XCB_WINDOW_NONE && released && e.selection_timestamp == releasedAt)
            return false;
        // A change made before our latest offer is one our offer already replaced.
        xcb_timestamp_t since = 0;
        return !(server->offering(&since) && !notBefore(e.selection_timestamp, since));
    }

    void handle(const xcb_generic_event_t* event, const std::function<void()>& othersTookIt)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == window && e->atom == stampProperty) {
                {
                    std::lock_guard lock(stampMutex);
                    lastStamp = e->time;
                    ++stampsSeen;
                }
                stampSeen.notify_all();
                return;
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            xcb_timestamp_t since = 0;
            // A clear of an ownership older than the current offer is stale.
            if (e->owner == window && e->selection == clipboard && server->offering(&since)
                && notBefore(e->time, since)) {
                server->withdraw();
                if (!xfixesNotify)
                    othersTookIt();
            }
            return;
        } else if (xfixesNotify && type == xfixesNotify) {
            if (changedByOthers(*reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)))
                othersTookIt();
            return;
        }
        server->handle(event);
    }
};

std::unique_ptr<X11Clipboard> X11Clipboard::open(const QByteArray& display)
{
    auto owner = std::make_unique<Owner>();
    owner->events = EventConnection::open(display);
    if (!owner->events)
        return nullptr;
    EventConnection& events = *owner->events;
    xcb_connection_t* c = events.get();
    owner->clipboard = events.atom("CLIPBOARD");
    owner->stampProperty = events.atom("_QUILLBOX_CLIPBOARD_TIME");
    owner->window = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, 0, owner->window, events.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    owner->server = std::make_unique<SelectionServer>(events, owner->window, owner->clipboard);

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        Reply<xcb_xfixes_query_version_reply_t>(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        owner->xfixesNotify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        // Only a new owner: an owner that goes away empties the clipboard but takes nothing from us.
        xcb_xfixes_select_selection_input(c, owner->window, owner->clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    }
    xcb_flush(c);
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(owner)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Owner> owner) : owner_(std::move(owner))
{
    Owner* o = owner_.get();
    auto tookIt = [post = o->link.poster(), this] { post([this] { ownerChanged(); }); };
    o->listener = o->events->addListener([o, tookIt](const xcb_generic_event_t* e) { o->handle(e, tookIt); });
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::ownerChanged()
{
    ++count_;
    Q_EMIT changeCountChanged(count_);
}

qint64 X11Clipboard::clearContents()
{
    Owner& o = *owner_;
    xcb_timestamp_t since = 0;
    if (o.server->offering(&since)) {
        o.server->withdraw();
        o.releasedAt = since;
        o.released = true;
        // Stamped with the time we took it: the server ignores it when someone took it since.
        xcb_set_selection_owner(o.events->get(), XCB_WINDOW_NONE, o.clipboard, since);
        xcb_flush(o.events->get());
    }
    ++count_;
    Q_EMIT changeCountChanged(count_);
    return count_;
}

bool X11Clipboard::write(const QString& mimeType, const QByteArray& bytes)
{
    if (mimeType.isEmpty() || bytes.isEmpty())
        return false;
    Owner& o = *owner_;
    xcb_connection_t* c = o.events->get();
    const xcb_atom_t type = o.events->atom(mimeType.toStdString());
    const std::optional<xcb_timestamp_t> now = type != XCB_ATOM_NONE ? o.serverTime() : std::nullopt;
    if (!now)
        return false;
    // Offered before it is ours, so that no request finds us the owner with nothing to give.
    o.server->offer(type, bytes, *now);
    xcb_set_selection_owner(c, o.window, o.clipboard, *now);
    auto reply = takeReply<xcb_get_selection_owner_reply>(c, xcb_get_selection_owner(c, o.clipboard));
    if (!reply || reply->owner != o.window) {
        o.server->withdraw();
        return false;
    }
    return true;
}

std::size_t X11Clipboard::transfersUnderWay() const
{
    return owner_->server->transfers();
}

std::size_t X11Clipboard::chunkSize() const
{
    return owner_->server->chunkSize();
}

} // namespace platform::x11
