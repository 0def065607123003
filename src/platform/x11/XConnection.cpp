#include "platform/x11/XConnection.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::x11 {

namespace {

xcb_connection_t* connectTo(const QByteArray& display, int* screenNumber)
{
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
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber) {
            screen_ = it.data;
            break;
        }
    }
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
    for (auto& [index, cookie] : pending) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, cookie, nullptr));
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
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

bool Connection::checkFailed(xcb_void_cookie_t cookie, int* code)
{
    Reply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
    if (code)
        *code = error ? error->error_code : 0;
    return bool(error);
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
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    thread_ = std::thread([this] { run(); });
}

EventConnection::~EventConnection()
{
    if (wakeWrite_ >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    if (wakeRead_ >= 0)
        close(wakeRead_);
    if (wakeWrite_ >= 0)
        close(wakeWrite_);
}

int EventConnection::addListener(Listener listener)
{
    std::lock_guard lock(listenersMutex_);
    const int id = nextListener_++;
    listeners_[id] = std::make_shared<Listener>(std::move(listener));
    return id;
}

void EventConnection::removeListener(int id)
{
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void EventConnection::selectRootEvents(uint32_t mask)
{
    std::lock_guard lock(maskMutex_);
    rootMask_ |= mask;
    const uint32_t values[] = {rootMask_};
    xcb_change_window_attributes(get(), root(), XCB_CW_EVENT_MASK, values);
    xcb_flush(get());
}

bool EventConnection::isConnected() const
{
    return xcb_connection_has_error(get()) == 0;
}

void EventConnection::run()
{
    pollfd fds[2] = {{xcb_get_file_descriptor(get()), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(get())) {
            Reply<xcb_generic_event_t> event(raw);
            std::vector<std::shared_ptr<Listener>> current;
            {
                std::lock_guard lock(listenersMutex_);
                for (auto& [id, listener] : listeners_)
                    current.push_back(listener);
            }
            for (auto& listener : current)
                (*listener)(event.get());
        }
        if (xcb_connection_has_error(get()))
            return;
        if (poll(fds, wakeRead_ >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return;
        if (wakeRead_ >= 0 && (fds[1].revents & POLLIN))
            return;
    }
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          uint32_t maxItems)
{
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxItems);
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    return takeReply<xcb_get_property_reply>(c, cookie);
}

std::vector<uint32_t> readCardinals(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<uint32_t>(data, data + count);
}

QByteArray readBytes(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

} // namespace platform::x11
