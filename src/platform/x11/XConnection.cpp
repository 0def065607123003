/*
 * Opens X connections, caches atoms, runs the event thread and wraps the property and client id
 * requests in owning replies. Connection can be used alone for requests; EventConnection adds a
 * thread that blocks in run() and passes each event to the listeners registered at that moment.
 * Event masks are kept here as running totals, because the server replaces a client's whole mask
 * with each selection. The request and reply helpers come in pairs, so that a caller can send
 * several requests before it waits for the first answer.
 */
#include "platform/x11/XConnection.h"

#include "platform/linux/CrashCatcher.h"

#include <xcb/xinput.h>

#include <cstring>

namespace platform::x11 {

namespace {

xcb_connection_t* connectTo(const QByteArray& display, int* screenNumber)
{
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed object still has to be released with xcb_disconnect.
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

} // namespace

std::unique_ptr<Connection> Connection::open(const QByteArray& display)
{
    int screen = 0;
    xcb_connection_t* c = connectTo(display, &screen);
    if (!c)
        return nullptr;
    return std::unique_ptr<Connection>(new Connection(c, screen));
}

Connection::Connection(xcb_connection_t* c, int screenNumber) : c_(c), screenNumber_(screenNumber)
{
    // The server lists its screens without numbers, so the position in the list is matched against
    // the number that xcb_connect took from the display name.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen_ = it.data;
            break;
        }
    }
    // With no screen of that number the first one is used, since root() reads through screen_
    // without a check.
    if (!screen_)
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
}

Connection::~Connection()
{
    xcb_disconnect(c_);
}

xcb_atom_t Connection::atom(const std::string& name)
{
    return atoms({name}).front();
}

// Returns the atoms in the order of the names. Cached names cost nothing; for the others all
// requests go out first and the replies are read afterwards, so three unknown names wait for one
// round trip instead of three.
std::vector<xcb_atom_t> Connection::atoms(const std::vector<std::string>& names)
{
    std::vector<xcb_atom_t> result(names.size(), XCB_ATOM_NONE);
    std::vector<std::pair<size_t, xcb_intern_atom_cookie_t>> pending;
    {
        std::lock_guard lock(atomsMutex_);
        for (size_t i = 0; i < names.size(); ++i) {
            auto found = atoms_.find(names[i]);
            if (found != atoms_.end())
                result[i] = found->second;
            else
                pending.emplace_back(i, xcb_intern_atom(c_, 0, uint16_t(names[i].size()), names[i].data()));
        }
    }
    // The lock is not held while waiting for a reply, so other threads can use the cache
    // meanwhile. Two threads may intern the same name at once; the server gives both the same
    // atom.
    for (auto& [index, cookie] : pending) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
        // A name without a reply keeps XCB_ATOM_NONE and is not cached, so the next call asks
        // again.
        if (!reply)
            continue;
        result[index] = reply->atom;
        std::lock_guard lock(atomsMutex_);
        atoms_[names[index]] = reply->atom;
    }
    return result;
}

void Connection::sync()
{
    // The focus itself is of no interest. The server handles a connection's requests in order, so
    // an answer to this one means that the earlier ones are done.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

bool Connection::checkFailed(xcb_void_cookie_t cookie, int* code)
{
    // The cookie must come from a _checked request. For an unchecked one the error goes to the
    // event queue and is not found here.
    Reply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
    if (code)
        *code = error ? error->error_code : 0;
    // A lost connection answers every check without an error, and nothing it sent took effect.
    return error || xcb_connection_has_error(c_);
}

bool Connection::hasExtension(const char* name)
{
    auto cookie = xcb_query_extension(c_, uint16_t(std::strlen(name)), name);
    Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(c_, cookie, nullptr));
    return reply && reply->present;
}

bool Connection::hasCompositingManager()
{
    const xcb_atom_t selection = atom("_NET_WM_CM_S" + std::to_string(screenNumber_));
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::unique_ptr<EventConnection> EventConnection::open(const QByteArray& display)
{
    int screen = 0;
    xcb_connection_t* c = connectTo(display, &screen);
    if (!c)
        return nullptr;
    return std::unique_ptr<EventConnection>(new EventConnection(c, screen));
}

EventConnection::EventConnection(xcb_connection_t* c, int screenNumber) : Connection(c, screenNumber)
{
    // The window has to exist before the thread starts, because run() compares client messages
    // with its id. It is never mapped and serves as an address for the wake message.
    wakeWindow_ = xcb_generate_id(c);
    xcb_create_window(c, 0, wakeWindow_, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_flush(c);
    thread_ = std::thread([this] {
        linuxos::CrashCatcher::protectCurrentThread();
        run();
    });
}

// Ends the thread before the base class disconnects, as run() would otherwise still be waiting on
// a freed connection. If the connection was lost, run() has already returned and the join does not
// block. Must not run on the event thread, which cannot join itself.
EventConnection::~EventConnection()
{
    // Sent with no event mask, the message goes to the window's creator: this connection.
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    xcb_send_event(get(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(get());
    if (thread_.joinable())
        thread_.join();
}

int EventConnection::addListener(Listener listener)
{
    std::lock_guard lock(listenersMutex_);
    const int id = nextListener_++;
    // Held by shared pointer so that run() can keep a listener alive through a call while another
    // thread removes it.
    listeners_[id] = std::make_shared<Listener>(std::move(listener));
    return id;
}

void EventConnection::removeListener(int id)
{
    // Does not wait for the event thread. An event being handed out at this moment may still reach
    // the listener, so what the listener captures must stay valid without its owner.
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void EventConnection::selectRootEvents(uint32_t mask)
{
    std::lock_guard lock(maskMutex_);
    // Changing the attribute overwrites this client's earlier mask, so the union of all requests
    // is sent. The lock covers the sending too, or an older union could reach the server last.
    rootMask_ |= mask;
    const uint32_t values[] = {rootMask_};
    xcb_change_window_attributes(get(), root(), XCB_CW_EVENT_MASK, values);
    xcb_flush(get());
}

bool EventConnection::isConnected() const
{
    return xcb_connection_has_error(get()) == 0;
}

uint8_t EventConnection::inputOpcode()
{
    std::call_once(inputQueried_, [this] {
        // This reply belongs to xcb's own cache and must not be freed, unlike the version reply
        // below.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(get(), &xcb_input_id);
        if (!extension || !extension->present)
            return;
        // The server expects a client to announce its version before other X Input 2 requests, so
        // selectRootInputEvents() goes through inputOpcode() first. The answer is the version both
        // sides can use.
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(get(), xcb_input_xi_query_version(get(), 2, 2), nullptr));
        if (version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1)))
            inputOpcode_ = extension->major_opcode;
    });
    return inputOpcode_;
}

void EventConnection::selectRootInputEvents(uint32_t bits, bool on)
{
    if (!inputOpcode())
        return;
    std::lock_guard lock(maskMutex_);
    // With 0110 selected, switching 0010 off leaves 0100. There is no count of users for a bit, so
    // one call with off clears it for all.
    rootInputMask_ = on ? rootInputMask_ | bits : rootInputMask_ & ~bits;
    // The request wants the mask words directly behind the header. The 1 in the header says that
    // one 32-bit word follows.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, rootInputMask_};
    xcb_input_xi_select_events(get(), root(), 1, &mask.head);
    xcb_flush(get());
}

void EventConnection::run()
{
    // Null once the connection is lost.
    while (xcb_generic_event_t* raw = xcb_wait_for_event(get())) {
        Reply<xcb_generic_event_t> event(raw);
        // The top bit marks events made with xcb_send_event and is masked off, as the wake message
        // carries it.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && reinterpret_cast<const xcb_client_message_event_t*>(raw)->window == wakeWindow_)
            return;
        // The listeners are called from a copy, without the lock, so that a listener may itself
        // add or remove listeners.
        std::vector<std::shared_ptr<Listener>> current;
        {
            std::lock_guard lock(listenersMutex_);
            for (auto& [id, listener] : listeners_)
                current.push_back(listener);
        }
        for (auto& listener : current)
            (*listener)(event.get());
    }
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          uint32_t maxItems)
{
    // The length counts 32-bit units whatever the property's format: 1024 units are up to 4096
    // bytes. The property is left in place, and a longer value is cut off there.
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxItems);
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return takeReply<xcb_get_property_reply>(c, cookie);
}

std::optional<xcb_res_query_client_ids_cookie_t> requestClientPid(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present)
        return std::nullopt;
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

std::optional<qint64> clientPidReply(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie)
{
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it))
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4) {
            const uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid > 0)
                return qint64(pid);
        }
    return std::nullopt;
}

std::vector<uint32_t> readCardinals(xcb_get_property_reply_t* reply)
{
    // A missing property has format 0, so it ends here as well as a failed request does.
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The value length is in bytes: 16 bytes make 4 items.
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<uint32_t>(data, data + count);
}

QByteArray readBytes(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

} // namespace platform::x11
