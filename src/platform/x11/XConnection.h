#pragma once

// The platform layer's own X connections. Qt's connection stays Qt's: a filter there would also see
// the keys typed into our own windows.

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform::x11 {

// Frees what xcb hands out with malloc.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Reads the reply of a request sent earlier (errors are dropped: the reply is then null), so that
// many requests can be sent before the first reply is awaited: takeReply<xcb_get_geometry_reply>(c, cookie).
template <auto ReplyFn, class Cookie>
auto takeReply(xcb_connection_t* c, Cookie cookie)
{
    using R = std::remove_pointer_t<decltype(ReplyFn(c, cookie, nullptr))>;
    return Reply<R>(ReplyFn(c, cookie, nullptr));
}

// One xcb connection with its default screen and an atom cache. xcb itself is thread-safe; the cache
// is guarded, so any thread may use one Connection.
class Connection {
public:
    // Connects to `display` (DISPLAY when empty). Null when the server cannot be reached.
    static std::unique_ptr<Connection> open(const QByteArray& display = {});
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return c_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    int screenNumber() const { return screenNumber_; }

    // Interned atom (created when missing); 0 only when the server did not answer.
    xcb_atom_t atom(const std::string& name);
    // Interns several at once with one round trip.
    std::vector<xcb_atom_t> atoms(const std::vector<std::string>& names);

    // Sends everything queued and waits until the server has handled it.
    void sync();
    // True when the request failed or the connection is lost; the X error code (0: none) in *code.
    bool checkFailed(xcb_void_cookie_t cookie, int* code = nullptr);

    // True when this server has an extension by this name.
    bool hasExtension(const char* name);

    // True when a compositing manager owns _NET_WM_CM_S<screen>.
    bool hasCompositingManager();

protected:
    Connection(xcb_connection_t* c, int screenNumber);

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    std::mutex atomsMutex_;
    std::map<std::string, xcb_atom_t> atoms_;
};

// The connection that receives events, serviced by one thread of its own. Listeners run on that
// thread: they must be short and hand their work to the main thread (postQueued).
class EventConnection final : public Connection {
public:
    using Listener = std::function<void(const xcb_generic_event_t*)>;

    static std::unique_ptr<EventConnection> open(const QByteArray& display = {});
    ~EventConnection() override;

    // Returns an id for removeListener. Every event reaches every listener.
    int addListener(Listener listener);
    void removeListener(int id);

    // Adds to the root window's event mask (never removes what another user asked for).
    void selectRootEvents(uint32_t mask);

    // True while the server connection is alive.
    bool isConnected() const;

    // The X Input extension's major opcode; 0 when the server lacks version 2.1, from which on raw
    // events reach every client, also during another client's grab.
    uint8_t inputOpcode();
    // Adds or removes X Input event bits on the root window for the master devices, keeping the
    // bits other users asked for.
    void selectRootInputEvents(uint32_t bits, bool on);

private:
    EventConnection(xcb_connection_t* c, int screenNumber);
    void run();

    std::thread thread_;
    // Receives the message that ends the thread: an event that another thread's round trip reads off
    // the socket reaches only xcb's queue, which wakes xcb_wait_for_event but not a poll on the socket.
    xcb_window_t wakeWindow_ = 0;
    std::mutex listenersMutex_;
    std::map<int, std::shared_ptr<Listener>> listeners_;
    int nextListener_ = 1;
    std::mutex maskMutex_;
    uint32_t rootMask_ = 0;
    std::once_flag inputQueried_;
    uint8_t inputOpcode_ = 0;
    uint32_t rootInputMask_ = 0;
};

// Asks for at most `maxItems` 32-bit units of a property, of any type; read it with propertyReply.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          uint32_t maxItems = 1024);
Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

// The local process behind the client connection that made `window`, as the server knows it
// (X-Resource), for windows that do not say. No request, and none, when the server lacks the
// extension: asking then would close the connection for good.
std::optional<xcb_res_query_client_ids_cookie_t> requestClientPid(xcb_connection_t* c, xcb_window_t window);
std::optional<qint64> clientPidReply(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie);

// Reads a property as a list of 32-bit items (CARDINAL, WINDOW, ATOM). Empty when missing.
std::vector<uint32_t> readCardinals(xcb_get_property_reply_t* reply);
// Reads a property's bytes (STRING, UTF8_STRING). Empty when missing.
QByteArray readBytes(xcb_get_property_reply_t* reply);

} // namespace platform::x11
