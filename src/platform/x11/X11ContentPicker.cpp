/*
 * Turns one click into a picked window or display, or into a cancel. pick() only stores the run
 * and queues startGrab(). While grabbing_ is set, the listener posts button and key presses to
 * pressed() and keyPressed(), and these pass a result to end(). end() gives the grabs back, clears
 * running_ and queues the callback. Posted calls can arrive late, so they check running_ again
 * before acting.
 */
#include "platform/x11/X11ContentPicker.h"

#include "platform/KeyCodes.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XkbKeyboardLayout.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <unistd.h>

namespace platform::x11 {

namespace {

constexpr uint8_t leftButton = 1;
constexpr uint8_t rightButton = 3;
// The cursor font's crosshair and its mask.
constexpr uint16_t crosshairGlyph = 34;
// Window managers put the client one or two levels below their frame.
constexpr int maxClientDepth = 4;

// Callers pass 0xff when no reply came; it matches neither held status and so ends as
// inputRefused.
ScreenError refused(const char* what, uint8_t status)
{
    const QString device = QString::fromLatin1(what);
    if (status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN)
        return ScreenError{ScreenError::Kind::inputHeld,
                           QStringLiteral("Another program is holding the %1. Try again when it lets go.").arg(device)};
    return ScreenError{ScreenError::Kind::inputRefused,
                       QStringLiteral("The X server did not hand over the %1 for picking.").arg(device)};
}

// Qt's xcb platform scales every screen by the same device pixel ratio.
double pointScale()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

} // namespace

// Shared by running_ and the caller's session. Once end() has cleared running_, only the session
// keeps it alive, so dropping the session also drops a result still in the queue.
struct X11ContentPicker::Running {
    QPointer<QObject> context;
    std::function<void(Result)> done;
    bool grabbed = false;
};

// May outlive the picker: owner_ is touched only while alive_ has not expired.
class X11ContentPicker::Handle final : public Session {
public:
    Handle(X11ContentPicker* owner, std::weak_ptr<const char> alive, std::shared_ptr<Running> run)
        : owner_(owner), alive_(std::move(alive)), run_(std::move(run))
    {
    }
    ~Handle() override
    {
        // A session whose pick was replaced or has ended must not release the grab of a newer one.
        // Cancelling this way calls no callback.
        if (!alive_.expired() && owner_->running_ == run_) {
            owner_->release();
            owner_->running_.reset();
        }
    }

private:
    X11ContentPicker* owner_;
    std::weak_ptr<const char> alive_;
    std::shared_ptr<Running> run_;
};

X11ContentPicker::X11ContentPicker(EventConnection& events, const XkbKeyboardLayout& layout)
    : events_(events), layout_(layout)
{
    // Works from its own share of grabbing_ and copies the few values needed out of the event, so
    // the posted call does not depend on the event's memory.
    listener_ = events_.addListener([this, grabbing = grabbing_, post = link_.poster()](const xcb_generic_event_t* e) {
        if (!grabbing->load())
            return;
        // The top bit marks events sent by other clients: 0x84 & 0x7f gives 4, a button press.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(e);
            const uint8_t button = press->detail;
            const int x = press->root_x, y = press->root_y;
            post([this, button, x, y] { pressed(button, x, y); });
        } else if (type == XCB_KEY_PRESS) {
            const xcb_keycode_t key = reinterpret_cast<const xcb_key_press_event_t*>(e)->detail;
            post([this, key] { keyPressed(key); });
        }
    });
}

X11ContentPicker::~X11ContentPicker()
{
    events_.removeListener(listener_);
    release();
}

std::unique_ptr<ContentPicker::Session> X11ContentPicker::pick(QObject* context, std::function<void(Result)> done)
{
    // An empty Pick stands for a cancel. This has to come before running_ is replaced, because
    // end() acts on whatever running_ holds.
    if (running_)
        end(Pick{});
    auto run = std::make_shared<Running>(Running{context, std::move(done)});
    running_ = run;
    // Taken once the event that asked for it is handled: a menu that is closing may still hold the pointer.
    std::weak_ptr<Running> weak = run;
    // Locking alone is not enough: a replaced run stays alive through its session, so it must also
    // still be the current one.
    link_.poster()([this, weak] {
        if (auto r = weak.lock(); r && r == running_)
            startGrab(r);
    });
    return std::make_unique<Handle>(this, alive_, std::move(run));
}

void X11ContentPicker::startGrab(const std::shared_ptr<Running>& run)
{
    xcb_connection_t* c = events_.get();
    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 6, "cursor");
    cursor_ = xcb_generate_id(c);
    // The mask is the next glyph, 35. The foreground is black and the background white, so the
    // cross shows on dark and light pictures alike.
    xcb_create_glyph_cursor(c, cursor_, font, font, crosshairGlyph, crosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_close_font(c, font);

    // Set before the grab: the first press may arrive before the grab's reply is read.
    grabbing_->store(true);
    // With owner-events off, every press is reported to the root window, whichever window lies
    // under the pointer.
    auto pointer = takeReply<xcb_grab_pointer_reply>(
        c, xcb_grab_pointer(c, 0, events_.root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_, XCB_CURRENT_TIME));
    // end() also cleans up after a failed grab: it clears the flag and frees the cursor, and
    // ungrabbing what was never grabbed does nothing.
    if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS)
        return end(unexpected(refused("pointer", pointer ? pointer->status : 0xff)));
    run->grabbed = true;
    auto keyboard = takeReply<xcb_grab_keyboard_reply>(
        c, xcb_grab_keyboard(c, 0, events_.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // The pointer is already held here; end() gives it back, so no pick runs on without Escape.
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS)
        return end(unexpected(refused("keyboard", keyboard ? keyboard->status : 0xff)));
}

void X11ContentPicker::pressed(uint8_t button, int x, int y)
{
    // A press posted for an earlier pick may arrive when none is running, or before the next one
    // has its grab. Buttons other than left and right leave the pick running.
    if (!running_ || !running_->grabbed)
        return;
    if (button == rightButton)
        return end(Pick{});
    if (button == leftButton)
        end(pickAt(x, y));
}

void X11ContentPicker::keyPressed(xcb_keycode_t key)
{
    if (running_ && running_->grabbed && key == layout_.keycodeFor(keys::escape))
        end(Pick{});
}

// Clears running_ before the callback is queued, so the callback may start another pick. Nothing
// is called when there is no run or its context has been destroyed.
void X11ContentPicker::end(Result result)
{
    release();
    std::shared_ptr<Running> run = std::exchange(running_, nullptr);
    if (!run || !run->context)
        return;
    std::weak_ptr<Running> weak = run;
    postQueued(run->context, [weak, result = std::move(result)] {
        // Emptied before the call, so it runs at most once.
        if (auto r = weak.lock(); r && r->done)
            std::exchange(r->done, nullptr)(result);
    });
}

void X11ContentPicker::release()
{
    // Several paths may call this for one pick; only the first to find the flag set does the work.
    if (!grabbing_->exchange(false))
        return;
    xcb_connection_t* c = events_.get();
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (cursor_)
        xcb_free_cursor(c, std::exchange(cursor_, 0));
    // The requests above have no replies and would otherwise wait in the output buffer, leaving
    // the user's input grabbed.
    xcb_flush(c);
}

ContentPicker::Pick X11ContentPicker::pickAt(int x, int y)
{
    xcb_connection_t* c = events_.get();
    const double scale = pointScale();
    // Root pixels become points: (300, 200) at a ratio of 2 is (150, 100).
    Pick display{Pick::Kind::display, 0, QPointF(x / scale, y / scale)};
    auto tree = takeReply<xcb_query_tree_reply>(c, xcb_query_tree(c, events_.root()));
    if (!tree)
        return display;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    // All requests go out before any reply is read, which saves two round trips per window.
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    struct Candidate {
        xcb_window_t window;
        bool overrideRedirect;
    };
    std::vector<Candidate> under; // front first
    for (int i = 0; i < count; ++i) {
        auto a = takeReply<xcb_get_window_attributes_reply>(c, attributes[i]);
        auto g = takeReply<xcb_get_geometry_reply>(c, geometries[i]);
        // A window may be gone by now and give no reply. Input-only windows show nothing, so they
        // are passed over.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // The position is the border's outer corner, but the size leaves the border out: x 10,
        // width 100 and border 2 cover pixels 10 to 113.
        const int w = g->width + 2 * g->border_width, h = g->height + 2 * g->border_width;
        // The server lists children from back to front; inserting at the start reverses that.
        if (x >= g->x && y >= g->y && x < g->x + w && y < g->y + h)
            under.insert(under.begin(), Candidate{children[i], bool(a->override_redirect)});
    }
    for (const Candidate& top : under) {
        xcb_window_t client = clientOf(top.window);
        // Menus and tooltips have no window manager and no WM_STATE; anything else without it is the
        // window manager's own.
        if (!client && top.overrideRedirect)
            client = top.window;
        // The frame and the client may belong to different programs, so both are checked. The
        // search then goes on to the window behind.
        if (!client || isOurs(client) || isOurs(top.window))
            continue;
        if (isDesktop(client))
            return display;
        return Pick{Pick::Kind::window, client, display.point};
    }
    return display;
}

// Searches level by level, the top-level window itself first, and returns 0 when four levels hold
// no WM_STATE.
xcb_window_t X11ContentPicker::clientOf(xcb_window_t topLevel)
{
    xcb_connection_t* c = events_.get();
    const xcb_atom_t wmState = events_.atom("WM_STATE");
    std::vector<xcb_window_t> level{topLevel};
    for (int depth = 0; depth < maxClientDepth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t w : level) {
            // A length of 0 fetches no value; the type alone tells whether the property exists.
            states.push_back(xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            trees.push_back(xcb_query_tree(c, w));
        }
        xcb_window_t found = 0;
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            auto state = propertyReply(c, states[i]);
            // The loop goes on after a match so that the replies of the whole level are collected.
            if (!found && state && state->type != XCB_ATOM_NONE)
                found = level[i];
            auto tree = takeReply<xcb_query_tree_reply>(c, trees[i]);
            if (tree) {
                const xcb_window_t* kids = xcb_query_tree_children(tree.get());
                next.insert(next.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
            }
        }
        if (found)
            return found;
        level = std::move(next);
    }
    return 0;
}

// The window's own _NET_WM_PID decides if present, else the process behind its connection. With
// neither known, the window counts as another program's and can be picked.
bool X11ContentPicker::isOurs(xcb_window_t window)
{
    xcb_connection_t* c = events_.get();
    const qint64 own = getpid();
    const auto pid = readCardinals(propertyReply(c, requestProperty(c, window, events_.atom("_NET_WM_PID"), 1)).get());
    if (!pid.empty())
        return qint64(pid.front()) == own;
    if (auto cookie = requestClientPid(c, window))
        return clientPidReply(c, *cookie) == own;
    return false;
}

bool X11ContentPicker::isDesktop(xcb_window_t window)
{
    xcb_connection_t* c = events_.get();
    const auto types = readCardinals(
        propertyReply(c, requestProperty(c, window, events_.atom("_NET_WM_WINDOW_TYPE"), 32)).get());
    // A window may list several types; the desktop type counts at any place among them.
    const xcb_atom_t desktop = events_.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    return std::find(types.begin(), types.end(), desktop) != types.end();
}

} // namespace platform::x11
