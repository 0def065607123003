#pragma once

#include "platform/x11/XConnection.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A selection requestor written straight on the protocol, for what xclip cannot do: several targets
// in one MULTIPLE request, a request stamped with a chosen time, a transfer left half way.
class SelectionRequestor {
public:
    explicit SelectionRequestor(const QByteArray& display) : x_(platform::x11::Connection::open(display))
    {
        if (!x_)
            return;
        window_ = xcb_generate_id(c());
        const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c(), 0, window_, x_->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, mask);
        x_->sync();
    }

    bool isConnected() const { return x_ && !xcb_connection_has_error(x_->get()); }
    xcb_atom_t atom(const char* name) { return x_->atom(name); }
    xcb_window_t window() const { return window_; }
    // What one request may carry without BIG-REQUESTS.
    std::size_t maximumRequestBytes() const { return std::size_t(xcb_get_setup(c())->maximum_request_length) * 4; }

    // Asks the CLIPBOARD's owner to convert to `target` into `property`; the property named in its
    // answer (None: refused), or nothing when no answer came.
    std::optional<xcb_atom_t> convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time = XCB_CURRENT_TIME)
    {
        xcb_convert_selection(c(), window_, atom("CLIPBOARD"), target, property, time);
        xcb_flush(c());
        auto event = waitFor(
            [](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY; });
        if (!event)
            return std::nullopt;
        return reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property;
    }

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 0;
        QByteArray bytes;
    };
    // Reads a property of our window whole, deleting it when asked (which moves an INCR transfer on).
    Property read(xcb_atom_t property, bool remove)
    {
        auto reply = platform::x11::takeReply<xcb_get_property_reply>(
            c(), xcb_get_property(c(), remove, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff));
        if (!reply)
            return {};
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return {reply->type, reply->format, QByteArray(value, xcb_get_property_value_length(reply.get()))};
    }
    std::vector<uint32_t> read32(xcb_atom_t property)
    {
        const Property p = read(property, false);
        std::vector<uint32_t> items(p.bytes.size() / 4);
        std::memcpy(items.data(), p.bytes.constData(), items.size() * 4);
        return items;
    }
    void write32(xcb_atom_t property, xcb_atom_t type, const std::vector<uint32_t>& items)
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window_, property, type, 32, uint32_t(items.size()),
                            items.data());
        x_->sync();
    }

    // The next new value of `property` after an INCR step, or nothing when none came.
    std::optional<Property> nextPiece(xcb_atom_t property)
    {
        auto event = waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return n->window == window_ && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event)
            return std::nullopt;
        return read(property, true);
    }

    // Receives a whole INCR transfer whose announcement is in `property`; pieces counts them.
    std::optional<QByteArray> receiveIncr(xcb_atom_t property, int* pieces = nullptr)
    {
        const Property announcement = read(property, true);
        if (announcement.type != atom("INCR"))
            return std::nullopt;
        QByteArray all;
        for (int n = 0;; ++n) {
            const std::optional<Property> piece = nextPiece(property);
            if (!piece)
                return std::nullopt;
            if (piece->bytes.isEmpty()) {
                if (pieces)
                    *pieces = n;
                return all;
            }
            all += piece->bytes;
        }
    }

    // Ends the requestor as a crashing client ends: its window goes with its connection.
    void vanish() { x_.reset(); }

private:
    xcb_connection_t* c() const { return x_->get(); }

    template <class Match>
    platform::x11::Reply<xcb_generic_event_t> waitFor(Match match, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c())) {
                platform::x11::Reply<xcb_generic_event_t> event(raw);
                if (match(raw))
                    return event;
            }
            pollfd fd{xcb_get_file_descriptor(c()), POLLIN, 0};
            poll(&fd, 1, int(timeoutMs - timer.elapsed()) > 0 ? int(timeoutMs - timer.elapsed()) : 0);
        }
        return nullptr;
    }

    std::unique_ptr<platform::x11::Connection> x_;
    xcb_window_t window_ = 0;
};
