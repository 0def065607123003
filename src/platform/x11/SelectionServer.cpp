#include "platform/x11/SelectionServer.h"

#include "platform/x11/XConnection.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

// A ChangeProperty request's own fields, and some room.
constexpr std::size_t kRequestOverhead = 64;

void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    // SendEvent always carries 32 bytes; the notify event fills fewer.
    char buffer[32] = {};
    auto* event = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
    event->response_type = XCB_SELECTION_NOTIFY;
    event->time = request.time;
    event->requestor = request.requestor;
    event->selection = request.selection;
    event->target = request.target;
    event->property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
}

} // namespace

SelectionServer::SelectionServer(Connection& connection, xcb_window_t owner, xcb_atom_t selection)
    : connection_(connection), owner_(owner), selection_(selection)
{
    const auto atoms = connection_.atoms(
        {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "INCR", "ATOM_PAIR", "NULL"});
    targets_ = atoms[0];
    timestamp_ = atoms[1];
    multiple_ = atoms[2];
    saveTargets_ = atoms[3];
    incr_ = atoms[4];
    atomPair_ = atoms[5];
    null_ = atoms[6];
    // The core protocol's limit (in 4-byte units), not the far larger one of BIG-REQUESTS: requestors
    // read pieces of this size faster than one property of the whole, and the next piece is on its
    // way while they write out the last.
    const std::size_t maxBytes = std::size_t(xcb_get_setup(connection_.get())->maximum_request_length) * 4;
    chunk_ = maxBytes > 2 * kRequestOverhead ? maxBytes - kRequestOverhead : kRequestOverhead;
}

void SelectionServer::offer(xcb_atom_t type, QByteArray bytes, xcb_timestamp_t since)
{
    std::lock_guard lock(offerMutex_);
    offer_ = Offer{type, std::move(bytes), since, true};
}

void SelectionServer::withdraw()
{
    std::lock_guard lock(offerMutex_);
    offer_ = Offer{};
}

bool SelectionServer::offering(xcb_timestamp_t* since) const
{
    std::lock_guard lock(offerMutex_);
    if (since)
        *since = offer_.since;
    return offer_.valid;
}

std::size_t SelectionServer::transfers() const
{
    std::lock_guard lock(transfersMutex_);
    return transfers_.size();
}

void SelectionServer::handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case 0: {
        // A requestor window that is gone before a transfer reached its end.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW)
            requestorGone(error->resource_id);
        break;
    }
    case XCB_SELECTION_REQUEST: request(*reinterpret_cast<const xcb_selection_request_event_t*>(event)); break;
    case XCB_PROPERTY_NOTIFY: propertyChanged(*reinterpret_cast<const xcb_property_notify_event_t*>(event)); break;
    case XCB_DESTROY_NOTIFY: requestorGone(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window); break;
    default: break;
    }
}

void SelectionServer::request(const xcb_selection_request_event_t& event)
{
    if (event.owner != owner_ || event.selection != selection_)
        return;
    Offer offer;
    {
        std::lock_guard lock(offerMutex_);
        offer = offer_;
    }
    // Requests stamped before the offer was made ask for what the selection held then.
    const bool current = offer.valid && (event.time == XCB_CURRENT_TIME || event.time >= offer.since);
    // Clients older than the conventions name no property: the target stands for it.
    const xcb_atom_t property = event.property != XCB_ATOM_NONE ? event.property : event.target;
    bool done = false;
    if (current) {
        if (event.target == multiple_)
            done = event.property != XCB_ATOM_NONE && convertMultiple(offer, event.requestor, event.property);
        else
            done = convert(offer, event.requestor, event.target, property);
    }
    xcb_connection_t* c = connection_.get();
    notify(c, event, done ? property : xcb_atom_t(XCB_ATOM_NONE));
    xcb_flush(c);
}

bool SelectionServer::convert(const Offer& offer, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
{
    xcb_connection_t* c = connection_.get();
    if (property == XCB_ATOM_NONE)
        return false;
    if (target == targets_) {
        const xcb_atom_t list[] = {targets_, timestamp_, multiple_, saveTargets_, offer.type};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32, std::size(list), list);
        return true;
    }
    if (target == timestamp_) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &offer.since);
        return true;
    }
    if (target == saveTargets_) {
        // A target asked for its side effect: there is none to have, which is said with an empty NULL.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, null_, 32, 0, nullptr);
        return true;
    }
    if (target != offer.type)
        return false;
    if (std::size_t(offer.bytes.size()) > chunk_)
        return startTransfer(offer, requestor, property);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, offer.type, 8, uint32_t(offer.bytes.size()),
                        offer.bytes.constData());
    return true;
}

bool SelectionServer::convertMultiple(const Offer& offer, xcb_window_t requestor, xcb_atom_t property)
{
    xcb_connection_t* c = connection_.get();
    // The pairs of target and property the requestor wants, as it left them on its window.
    auto reply = takeReply<xcb_get_property_reply>(
        c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16));
    if (!reply || reply->format != 32 || reply->bytes_after != 0)
        return false;
    const auto* items = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(items, items + xcb_get_property_value_length(reply.get()) / 4);
    if (pairs.size() % 2 != 0)
        return false;
    bool refusedAny = false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const bool converted = pairs[i] != multiple_ && convert(offer, requestor, pairs[i], pairs[i + 1]);
        if (!converted) {
            // A pair that could not be converted comes back with its target replaced by None.
            pairs[i] = XCB_ATOM_NONE;
            refusedAny = true;
        }
    }
    if (refusedAny)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, atomPair_, 32, uint32_t(pairs.size()),
                            pairs.data());
    return true;
}

bool SelectionServer::startTransfer(const Offer& offer, xcb_window_t requestor, xcb_atom_t property)
{
    xcb_connection_t* c = connection_.get();
    // Each deletion of the property asks for the next piece: watch it before the requestor can act,
    // and watch the window's end, so that a requestor that goes away leaves nothing behind.
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    if (connection_.checkFailed(xcb_change_window_attributes_checked(c, requestor, XCB_CW_EVENT_MASK, mask)))
        return false;
    {
        std::lock_guard lock(transfersMutex_);
        // A new request for the same property starts over.
        transfers_.insert_or_assign(Key{requestor, property}, Transfer{offer.type, offer.bytes});
    }
    // The INCR property carries a lower bound of the size.
    const uint32_t size = uint32_t(std::min<qsizetype>(offer.bytes.size(), 0xffffffff));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
    return true;
}

void SelectionServer::propertyChanged(const xcb_property_notify_event_t& event)
{
    if (event.state != XCB_PROPERTY_DELETE)
        return;
    xcb_connection_t* c = connection_.get();
    bool finished = false;
    {
        std::lock_guard lock(transfersMutex_);
        auto found = transfers_.find(Key{event.window, event.atom});
        if (found == transfers_.end())
            return;
        Transfer& t = found->second;
        // The piece after the last is empty: it tells the requestor the data is complete.
        const qsizetype n = std::min<qsizetype>(t.bytes.size() - t.sent, qsizetype(chunk_));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, event.window, event.atom, t.type, 8, uint32_t(n),
                            t.bytes.constData() + t.sent);
        t.sent += n;
        if (n == 0) {
            transfers_.erase(found);
            finished = std::none_of(transfers_.begin(), transfers_.end(),
                                    [&](const auto& entry) { return entry.first.first == event.window; });
        }
    }
    if (finished)
        stopWatching(event.window);
    xcb_flush(c);
}

void SelectionServer::requestorGone(xcb_window_t window)
{
    std::lock_guard lock(transfersMutex_);
    std::erase_if(transfers_, [&](const auto& entry) { return entry.first.first == window; });
}

void SelectionServer::stopWatching(xcb_window_t window)
{
    // The window may be gone by now; the error that then comes back finds no transfer.
    const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, none);
}

} // namespace platform::x11
