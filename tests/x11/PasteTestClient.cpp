/*
 * This client maps one window on its own xcb connection and records, on a thread of its own, the
 * key events that reach it and the server time at which it became active. The constructor sets
 * everything up before it starts the thread; from then on the records are shared under a mutex.
 * Client messages that the object sends to its own window steer the thread: zero stops it, and a
 * rising number lets drain tell that everything before it has been handled.
 */
#include "PasteTestClient.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Waits for the server's answer and creates the atom if it does not exist yet. A missing reply
// gives XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

PasteTestClient::PasteTestClient(const QByteArray& display, qint64 processID, const QByteArray& instance,
                                 const QByteArray& className)
{
    c_ = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even on failure, and that object must be released too. The
    // null c_ then makes isConnected false and tells the destructor that no thread was started.
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        c_ = nullptr;
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(c_);
    // The values must stand in the order of their mask bits: back pixel first, then event mask.
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 100, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = uint32_t(processID);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, intern(c_, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // WM_CLASS is two strings, each with its own terminating zero: "xterm" and "XTerm" make 5 + 1
    // + 5 + 1 = 12 bytes.
    const QByteArray classes = instance + '\0' + className + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(classes.size()), classes.constData());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(instance.size()), instance.constData());
    activeAtom_ = intern(c_, "_NET_ACTIVE_WINDOW");
    markerAtom_ = intern(c_, "QUILLBOX_TEST_MARKER");
    const uint32_t rootMask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The active window is published as a property of the root window, so its changes arrive only
    // if they are selected there.
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, rootMask);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
    // Started last, because run reads the window and atom fields without the lock.
    thread_ = std::thread([this] { run(); });
}

PasteTestClient::~PasteTestClient()
{
    if (!c_)
        return;
    // A marker with the stop value ends the thread.
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.window = window_;
    stop.type = markerAtom_;
    stop.format = 32;
    stop.data.data32[0] = 0;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this one.
    xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
    xcb_flush(c_);
    // The thread uses c_ until it returns, so it has to be joined before the connection is closed.
    thread_.join();
    xcb_disconnect(c_);
}

void PasteTestClient::run()
{
    // A broken connection yields null, which also ends the thread.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
        // The top bit marks events made with SendEvent, as the markers are; without the mask they
        // would not match.
        const uint8_t type = event->response_type & 0x7f;
        bool stop = false;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            std::lock_guard lock(mutex_);
            keys_.push_back({type == XCB_KEY_PRESS, key->detail, key->state, key->time});
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == root_ && notify->atom == activeAtom_) {
                // The notification carries no value, so the property is asked for. This round trip
                // happens before the lock is taken, so readers are not held up by it.
                auto* reply = xcb_get_property_reply(
                    c_, xcb_get_property(c_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr);
                const bool ours = reply && xcb_get_property_value_length(reply) == 4
                                  && *static_cast<xcb_window_t*>(xcb_get_property_value(reply)) == window_;
                std::free(reply);
                std::lock_guard lock(mutex_);
                // Only the first activation since the last reset counts; later ones leave the time
                // alone.
                if (ours && !activeSince_)
                    activeSince_ = notify->time;
            }
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == markerAtom_) {
                // Zero is reserved for stopping, which is why drain counts from 1.
                if (message->data.data32[0] == 0)
                    stop = true;
                else
                    markersSeen_ = message->data.data32[0];
            }
        }
        std::free(event);
        if (stop)
            return;
    }
}

std::vector<PasteTestClient::Key> PasteTestClient::keys() const
{
    std::lock_guard lock(mutex_);
    return keys_;
}

std::optional<xcb_timestamp_t> PasteTestClient::activeSince() const
{
    std::lock_guard lock(mutex_);
    return activeSince_;
}

void PasteTestClient::resetRecords()
{
    std::lock_guard lock(mutex_);
    keys_.clear();
    activeSince_.reset();
}

// Sends the next number and polls until the thread has seen it. Events are handled in order, so
// when marker 3 is seen, the keys queued ahead of it are already in keys_. Gives up with false
// after 5 seconds. markersSent_ has no lock, so calls must not overlap.
bool PasteTestClient::drain()
{
    xcb_client_message_event_t marker{};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.window = window_;
    marker.type = markerAtom_;
    marker.format = 32;
    marker.data.data32[0] = ++markersSent_;
    xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&marker));
    xcb_flush(c_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (markersSeen_ != markersSent_) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
