#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

namespace platform::x11 {

class Connection;

// Answers other clients' requests for one selection that a window of ours owns: TARGETS, TIMESTAMP,
// MULTIPLE, SAVE_TARGETS and the one type offered, the last in INCR chunks when it is larger than one
// request may carry. Fed the events of its connection on one thread; offer() and withdraw() may come
// from any other.
class SelectionServer {
public:
    SelectionServer(Connection& connection, xcb_window_t owner, xcb_atom_t selection);
    SelectionServer(const SelectionServer&) = delete;
    SelectionServer& operator=(const SelectionServer&) = delete;

    // Serves `bytes` as `type` to requests made at `since` or later.
    void offer(xcb_atom_t type, QByteArray bytes, xcb_timestamp_t since);
    // Refuses every request from now on; transfers under way still run to their end.
    void withdraw();
    // The time of the last offer, while one stands.
    bool offering(xcb_timestamp_t* since = nullptr) const;

    // Handles an event of the connection: requests, the steps of INCR transfers, requestors gone.
    void handle(const xcb_generic_event_t* event);

    // INCR transfers under way.
    std::size_t transfers() const;
    // Bytes one property write carries.
    std::size_t chunkSize() const { return chunk_; }

private:
    struct Offer {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
        xcb_timestamp_t since = 0;
        bool valid = false;
    };
    struct Transfer {
        xcb_atom_t type;
        QByteArray bytes;
        qsizetype sent = 0;
    };
    using Key = std::pair<xcb_window_t, xcb_atom_t>;

    void request(const xcb_selection_request_event_t& event);
    bool convert(const Offer& offer, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool convertMultiple(const Offer& offer, xcb_window_t requestor, xcb_atom_t property);
    bool startTransfer(const Offer& offer, xcb_window_t requestor, xcb_atom_t property);
    void propertyChanged(const xcb_property_notify_event_t& event);
    void requestorGone(xcb_window_t window);
    void stopWatching(xcb_window_t window);

    Connection& connection_;
    xcb_window_t owner_;
    xcb_atom_t selection_;
    xcb_atom_t targets_, timestamp_, multiple_, saveTargets_, incr_, atomPair_, null_;
    std::size_t chunk_;

    mutable std::mutex offerMutex_;
    Offer offer_;
    // Only the event thread touches transfers; the lock lets tests count them.
    mutable std::mutex transfersMutex_;
    std::map<Key, Transfer> transfers_;
};

} // namespace platform::x11
