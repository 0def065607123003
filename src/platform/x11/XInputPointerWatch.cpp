/*
 * Reports mouse presses that land outside this program's windows. The listener runs on the event
 * connection's thread, filters the raw presses and looks up the windows under the pointer, then
 * posts them to the main thread, where pressed() compares them with our own and calls the
 * watchers. The server sends raw presses only while someone watches: the first subscription
 * selects them and the end of the last one deselects them. A subscription lasts as long as its
 * Handle.
 */
#include "platform/x11/XInputPointerWatch.h"

#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xinput.h>

#include <algorithm>

namespace platform::x11 {

namespace {

// Bounds the walk below, where each level costs a round trip to the server.
constexpr int maxDepth = 32;

// Buttons 4 to 7 are the wheel's steps, not presses.
bool isWheel(uint32_t button)
{
    return button >= 4 && button <= 7;
}

// Starts at the root and asks each window for the child that holds the pointer, until there is
// none. The root itself is not in the result, so a press on the bare root gives an empty list.
std::vector<xcb_window_t> windowsUnderPointer(Connection& c)
{
    std::vector<xcb_window_t> chain;
    xcb_window_t window = c.root();
    for (int depth = 0; depth < maxDepth; ++depth) {
        Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(c.get(), xcb_query_pointer(c.get(), window), nullptr));
        if (!reply || !reply->same_screen || reply->child == XCB_WINDOW_NONE)
            break;
        window = reply->child;
        chain.push_back(window);
    }
    return chain;
}

} // namespace

class XInputPointerWatch::Handle final : public Subscription {
public:
    Handle(XInputPointerWatch* owner, int id) : owner_(owner), id_(id) {}
    ~Handle() override
    {
        if (owner_)
            owner_->unwatch(id_);
    }

private:
    // Becomes null when the watch is destroyed, so a subscription may outlive it.
    QPointer<XInputPointerWatch> owner_;
    int id_;
};

XInputPointerWatch::XInputPointerWatch(EventConnection& events, QObject* parent) : QObject(parent), events_(events)
{
    opcode_ = events_.inputOpcode();
    if (!opcode_)
        return;

    // The listener gets its own copies because it runs on another thread. It uses self for nothing
    // but the posted call.
    const uint8_t opcode = opcode_;
    Connection* connection = &events_;
    XInputPointerWatch* self = this;
    listener_ = events_.addListener([opcode, connection, self, post = link_.poster()](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Extension events share one response type, so both the extension's opcode and its own
        // event type have to match.
        if (ge->extension != opcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            return;
        const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (isWheel(press->detail))
            return;
        // Asked here rather than on the main thread, because the pointer may have moved on by the
        // time the posted call runs.
        auto windows = windowsUnderPointer(*connection);
        // Runs on the main thread, and only while the watch exists.
        post([self, windows = std::move(windows)] { self->pressed(windows); });
    });
}

XInputPointerWatch::~XInputPointerWatch()
{
    // Listener ids start at 1, so 0 means that none was added.
    if (listener_)
        events_.removeListener(listener_);
    // Handles that are still around find a null owner later and will not call unwatch(), so the
    // selection is undone here.
    if (!watchers_.empty())
        selectRawPresses(false);
}

void XInputPointerWatch::selectRawPresses(bool on)
{
    events_.selectRootInputEvents(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS, on);
}

std::unique_ptr<PointerWatch::Subscription> XInputPointerWatch::watchOutsidePresses(QObject* context,
                                                                                    std::function<void()> onPress)
{
    const int id = nextId_++;
    if (watchers_.empty() && isAvailable())
        selectRawPresses(true);
    watchers_[id] = Watcher{QPointer<QObject>(context), std::move(onPress)};
    return std::make_unique<Handle>(this, id);
}

void XInputPointerWatch::unwatch(int id)
{
    if (watchers_.erase(id) && watchers_.empty() && isAvailable())
        selectRawPresses(false);
}

void XInputPointerWatch::pressed(const std::vector<xcb_window_t>& windows)
{
    // Windows without a platform handle are skipped, since winId() would create a native window
    // for them.
    for (QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && std::find(windows.begin(), windows.end(), xcb_window_t(own->winId())) != windows.end())
            return;
    }
    // One watcher may end another's subscription.
    std::vector<int> ids;
    for (const auto& [id, w] : watchers_)
        ids.push_back(id);
    for (int id : ids) {
        // Looked up again for each id, as an earlier callback may have erased the entry. A watcher
        // whose context is gone is not called.
        auto it = watchers_.find(id);
        if (it == watchers_.end() || !it->second.context)
            continue;
        // A copy: the call may drop its own subscription.
        const auto onPress = it->second.onPress;
        onPress();
    }
}

} // namespace platform::x11
