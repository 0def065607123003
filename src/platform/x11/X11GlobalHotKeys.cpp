#include "platform/x11/X11GlobalHotKeys.h"

#include "platform/x11/XkbKeyboardLayout.h"

#include <xcb/damage.h>
#include <xcb/xinput.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>
#include <utility>

namespace platform::x11 {

X11GlobalHotKeys::X11GlobalHotKeys(EventConnection& events, XkbKeyboardLayout& layout, QObject* parent)
    : QObject(parent), events_(events), layout_(layout)
{
    // Held keys then repeat as presses alone, without the release in between. Asked only of a server
    // with XKB: a request of a missing extension would close the connection.
    xcb_connection_t* c = events_.get();
    if (events_.hasExtension("XKEYBOARD")) {
        const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        free(xcb_xkb_per_client_flags_reply(
            c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0), nullptr));
        // Raw key events carry no modifiers: the keyboard's state notices say which are held, as
        // passive grabs see them.
        if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present) {
            xkbEventBase_ = xkb->first_event;
            xcb_xkb_select_events_details_t details{};
            details.affectState = XCB_XKB_STATE_PART_COMPAT_GRAB_MODS;
            details.stateDetails = XCB_XKB_STATE_PART_COMPAT_GRAB_MODS;
            xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details);
            Reply<xcb_xkb_get_state_reply_t> state(
                xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
            if (state)
                raw_->modifiers = state->compatGrabMods;
        }
    }
    drawings_->c = c;
    markWindow_ = xcb_generate_id(c);
    xcb_create_window(c, 0, markWindow_, events_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
    connect(&layout_, &XkbKeyboardLayout::keymapChanged, this, &X11GlobalHotKeys::renewGrabs);
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    removeHandler();
    for (const auto& [ref, g] : grabs_)
        ungrab(g);
    for (const auto& [damage, watcher] : drawings_->watchers)
        xcb_damage_destroy(events_.get(), damage);
    drawings_->watchers.clear();
    xcb_destroy_window(events_.get(), markWindow_);
    xcb_flush(events_.get());
}

bool X11GlobalHotKeys::installHandler(Handler handler)
{
    if (!events_.isConnected() || !layout_.isValid())
        return false;
    handler_ = std::move(handler);
    if (listener_ < 0) {
        const auto post = link_.poster();
        const uint8_t input = events_.inputOpcode();
        listener_ = events_.addListener(
            [this, post, raw = raw_, input, xkb = xkbEventBase_, mark = markWindow_](const xcb_generic_event_t* event) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                    post([this, press = type == XCB_KEY_PRESS, code = key->detail, state = key->state,
                          time = key->time] { keyEvent(press, code, state, time); });
                } else if (type == XCB_GE_GENERIC && input
                           && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == input) {
                    const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                    const bool press = key->event_type == XCB_INPUT_RAW_KEY_PRESS;
                    if ((!press && key->event_type != XCB_INPUT_RAW_KEY_RELEASE) || key->detail > 255
                        || !raw->watched[key->detail])
                        return;
                    post([this, press, code = xcb_keycode_t(key->detail), modifiers = raw->modifiers.load(),
                          time = key->time] { rawKeyEvent(press, code, modifiers, time); });
                } else if (xkb && type == xkb && event->pad0 == XCB_XKB_STATE_NOTIFY) {
                    raw->modifiers = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->compatGrabMods;
                } else if (const uint8_t damage = raw->damageNotify.load(); damage && type == damage) {
                    post([this, d = reinterpret_cast<const xcb_damage_notify_event_t*>(event)->damage,
                          sequence = event->full_sequence] { damaged(d, sequence); });
                } else if (type == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    const xcb_atom_t ping = raw->ping.load();
                    if (message->window == mark)
                        post([this, n = message->data.data32[0]] { markArrived(n); });
                    else if (ping && message->format == 32 && message->type == raw->protocols.load()
                             && message->data.data32[0] == ping)
                        post([this, time = message->data.data32[1], client = message->data.data32[2]] {
                            answered(client, time);
                        });
                }
            });
        events_.selectRootInputEvents(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE,
                                      true);
    }
    return true;
}

void X11GlobalHotKeys::removeHandler()
{
    handler_ = nullptr;
    if (listener_ >= 0) {
        events_.removeListener(listener_);
        listener_ = -1;
        events_.selectRootInputEvents(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE,
                                      false);
    }
    held_.clear();
    rawHeld_.clear();
    rawPress_.reset();
    releaseKeyboard();
}

namespace {

std::array<uint16_t, 4> lockVariants(uint16_t numLock)
{
    return {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};
}

} // namespace

bool X11GlobalHotKeys::grab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock)
{
    if (!keycode)
        return false;
    xcb_connection_t* c = events_.get();
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t variant : lockVariants(numLock))
        cookies.push_back(xcb_grab_key_checked(c, 0, events_.root(), modifiers | variant, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (const auto& cookie : cookies) {
        // BadAccess: another client holds the combination.
        if (events_.checkFailed(cookie))
            refused = true;
    }
    // A lost connection answers no check with an error, and holds no grab either.
    if (!events_.isConnected())
        return false;
    if (refused)
        ungrab(keycode, modifiers, numLock); // releases only the variants this client got
    return !refused;
}

void X11GlobalHotKeys::ungrab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock)
{
    if (!keycode)
        return;
    for (uint16_t variant : lockVariants(numLock))
        xcb_ungrab_key(events_.get(), keycode, events_.root(), modifiers | variant);
    xcb_flush(events_.get());
}

std::optional<GlobalHotKeys::Ref> X11GlobalHotKeys::registerHotKey(quint32 keyCode, quint32 flags, HotKeyID id)
{
    const xcb_keycode_t keycode = layout_.keycodeFor(keyCode);
    const uint16_t modifiers = layout_.modifierMask(flags);
    const uint16_t numLock = layout_.numLockMask();
    if (!grab(keycode, modifiers, numLock))
        return std::nullopt;
    const Ref ref = nextRef_++;
    grabs_[ref] = {keyCode, flags, id, keycode, modifiers, numLock};
    updateWatchedKeys();
    return ref;
}

void X11GlobalHotKeys::unregisterHotKey(Ref ref)
{
    auto found = grabs_.find(ref);
    if (found == grabs_.end())
        return;
    ungrab(found->second);
    grabs_.erase(found);
    updateWatchedKeys();
}

void X11GlobalHotKeys::whenReleased(std::function<void(bool held)> then)
{
    if (holding_)
        releaseWaiters_.push_back(std::move(then));
    else
        QMetaObject::invokeMethod(
            this, [then = std::move(then)] { then(false); }, Qt::QueuedConnection);
}

void X11GlobalHotKeys::releaseKeyboard(xcb_timestamp_t time)
{
    if (!holding_)
        return;
    holding_ = 0;
    // A waiter may wait again.
    for (auto& then : std::exchange(releaseWaiters_, {}))
        then(true);
    // The answer to a ping sent now comes once the client has read the focus's return before it.
    xcb_connection_t* c = events_.get();
    std::vector<uint32_t> caughtUp;
    for (auto& [damage, watcher] : drawings_->watchers) {
        if (!watcher.client) {
            caughtUp.push_back(damage);
            continue;
        }
        // Answers go to the root window's listeners of its substructure (GTK's) or of its own
        // structure (Qt's).
        if (!answersSelected_) {
            events_.selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            answersSelected_ = true;
        }
        watcher.awaitingAnswer = true;
        watcher.pingTime = time;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = watcher.client;
        message.type = raw_->protocols;
        message.data.data32[0] = raw_->ping;
        message.data.data32[1] = time;
        message.data.data32[2] = watcher.client;
        xcb_send_event(c, 0, watcher.client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    xcb_flush(c);
    tellCaughtUp(caughtUp);
}

void X11GlobalHotKeys::tellCaughtUp(const std::vector<uint32_t>& damages)
{
    // One told may end another's watch, or its own: each is looked up as its turn comes, and called
    // through a copy.
    for (uint32_t damage : damages)
        if (const auto found = drawings_->watchers.find(damage); found != drawings_->watchers.end()) {
            const std::function<void()> caughtUp = found->second.caughtUp;
            caughtUp();
        }
}

class X11GlobalHotKeys::FocusDrawing final : public DrawingWatch {
public:
    FocusDrawing(std::weak_ptr<Drawings> drawings, uint32_t damage) : drawings_(std::move(drawings)), damage_(damage) {}
    ~FocusDrawing() override
    {
        const std::shared_ptr<Drawings> drawings = drawings_.lock();
        if (!drawings || !drawings->watchers.erase(damage_))
            return;
        xcb_damage_destroy(drawings->c, damage_);
        xcb_flush(drawings->c);
    }

private:
    std::weak_ptr<Drawings> drawings_;
    uint32_t damage_;
};

bool X11GlobalHotKeys::damageReady()
{
    if (!hasDamage_) {
        // Every request of the extension but this one fails until the version is agreed.
        xcb_connection_t* c = events_.get();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
        hasDamage_ = ext && ext->present
                     && Reply<xcb_damage_query_version_reply_t>(
                         xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (*hasDamage_)
            raw_->damageNotify = uint8_t(ext->first_event + XCB_DAMAGE_NOTIFY);
    }
    return *hasDamage_;
}

std::unique_ptr<DrawingWatch> X11GlobalHotKeys::watchFocusedWindow(std::function<void()> drawn,
                                                                   std::function<void()> caughtUp)
{
    if (!events_.isConnected() || listener_ < 0 || !damageReady())
        return nullptr;
    xcb_connection_t* c = events_.get();
    auto focus = takeReply<xcb_get_input_focus_reply>(c, xcb_get_input_focus(c));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == events_.root())
        return nullptr;
    // The client's window, from the focus up the one the window manager manages, else the top-level;
    // a window's Damage also tells of drawing into the windows inside it. The frame the window manager
    // draws around it is not in the picture, and is redrawn as the focus comes back, before the
    // client has drawn itself focused.
    xcb_window_t window = focus->focus, client = 0;
    const xcb_atom_t wmState = events_.atom("WM_STATE");
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = xcb_query_tree(c, window);
        if (!client && wmState) {
            auto state = propertyReply(c, requestProperty(c, window, wmState, 2));
            if (state && state->type == wmState)
                client = window;
        }
        auto up = takeReply<xcb_query_tree_reply>(c, tree);
        if (!up)
            return nullptr;
        if (up->parent == events_.root() || up->parent == XCB_NONE)
            break;
        window = up->parent;
    }
    const uint32_t damage = xcb_generate_id(c);
    if (events_.checkFailed(
            xcb_damage_create_checked(c, damage, client ? client : window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)))
        return nullptr;
    const xcb_void_cookie_t emptied = xcb_damage_subtract_checked(c, damage, XCB_NONE, XCB_NONE);
    if (events_.checkFailed(emptied)) {
        xcb_damage_destroy(c, damage);
        return nullptr;
    }
    drawings_->watchers[damage] = Watcher{std::move(drawn), std::move(caughtUp), pingableClient(focus->focus, window),
                                          emptied.sequence};
    return std::make_unique<FocusDrawing>(drawings_, damage);
}

xcb_window_t X11GlobalHotKeys::pingableClient(xcb_window_t focus, xcb_window_t topLevel)
{
    xcb_connection_t* c = events_.get();
    if (!raw_->ping) {
        const std::vector<xcb_atom_t> atoms = events_.atoms({"WM_PROTOCOLS", "_NET_WM_PING"});
        if (atoms.size() != 2 || !atoms[0] || !atoms[1])
            return 0;
        raw_->protocols = atoms[0];
        raw_->ping = atoms[1];
    }
    // The client is the first window from the focus up that names its protocols: the focus may lie
    // on a window inside it, and the top-level may be the window manager's frame around it.
    for (xcb_window_t window = focus; window != 0;) {
        auto tree = xcb_query_tree(c, window);
        auto protocols = propertyReply(c, requestProperty(c, window, raw_->protocols, 64));
        auto up = takeReply<xcb_query_tree_reply>(c, tree);
        if (protocols && protocols->type == XCB_ATOM_ATOM) {
            const auto names = readCardinals(protocols.get());
            return std::find(names.begin(), names.end(), raw_->ping.load()) != names.end() ? window : 0;
        }
        if (window == topLevel || !up)
            return 0;
        window = up->parent;
    }
    return 0;
}

void X11GlobalHotKeys::answered(xcb_window_t client, xcb_timestamp_t time)
{
    std::vector<uint32_t> caughtUp;
    for (auto& [damage, watcher] : drawings_->watchers)
        if (watcher.awaitingAnswer && watcher.client == client && watcher.pingTime == time) {
            watcher.awaitingAnswer = false;
            caughtUp.push_back(damage);
        }
    tellCaughtUp(caughtUp);
}

void X11GlobalHotKeys::damaged(uint32_t damage, uint32_t sequence)
{
    const auto found = drawings_->watchers.find(damage);
    // The sequence numbers count on within a connection's life (they wrap after 2^32 requests).
    if (found == drawings_->watchers.end() || int32_t(sequence - found->second.firstSequence) < 0)
        return;
    // Emptied, the next drawing is told again: one notice for all that came in the meantime. The
    // round trip makes the emptying happen before the watcher is told, so that a drawing the watcher
    // waits on from now on cannot be folded into the region being emptied.
    events_.checkFailed(xcb_damage_subtract_checked(events_.get(), damage, XCB_NONE, XCB_NONE));
    const std::function<void()> drawn = found->second.drawn;
    drawn();
}

const X11GlobalHotKeys::Grab* X11GlobalHotKeys::grabFor(xcb_keycode_t keycode, uint16_t modifiers) const
{
    for (const auto& [ref, g] : grabs_)
        if (g.keycode && g.keycode == keycode && g.modifiers == modifiers)
            return &g;
    return nullptr;
}

void X11GlobalHotKeys::updateWatchedKeys()
{
    std::array<bool, 256> watched{};
    for (const auto& [ref, g] : grabs_)
        watched[g.keycode] = g.keycode != 0;
    for (size_t i = 0; i < watched.size(); ++i)
        raw_->watched[i] = watched[i];
}

void X11GlobalHotKeys::keyEvent(bool press, xcb_keycode_t keycode, uint16_t state, xcb_timestamp_t time)
{
    // Key events reach us only through our grabs: the keyboard is ours from the first press until
    // that key is let go.
    if (!press) {
        held_.erase(keycode);
        // The server keeps raw events from the client whose grab is active.
        rawHeld_.erase(keycode);
        if (keycode == holding_)
            releaseKeyboard(time);
        return;
    }
    if (!held_.insert(keycode).second)
        return; // an auto-repeat
    if (!holding_)
        holding_ = keycode;
    if (rawPress_ && rawPress_->keycode == keycode)
        rawPress_.reset(); // the grab delivered it
    if (const Grab* g = grabFor(keycode, state & layout_.shortcutModifiersMask()); g && handler_)
        handler_(g->id, time);
}

void X11GlobalHotKeys::rawKeyEvent(bool press, xcb_keycode_t keycode, uint16_t modifiers, xcb_timestamp_t time)
{
    if (!press) {
        rawHeld_.erase(keycode);
        return;
    }
    if (!rawHeld_.insert(keycode).second || holding_)
        return; // a repeat, or a key that our own grab delivers
    const Grab* g = grabFor(keycode, modifiers & layout_.shortcutModifiersMask());
    if (!g)
        return;
    // The server sent the grab's press, if it fired, together with this raw one, before it reads
    // the mark: when the mark is back without it, another client holds the keyboard.
    rawPress_ = RawPress{keycode, g->id, time, ++nextMark_};
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = markWindow_;
    message.type = XCB_ATOM_INTEGER;
    message.data.data32[0] = rawPress_->mark;
    xcb_send_event(events_.get(), 0, markWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(events_.get());
}

void X11GlobalHotKeys::markArrived(uint32_t mark)
{
    if (!rawPress_ || rawPress_->mark != mark)
        return;
    const RawPress press = *rawPress_;
    rawPress_.reset();
    if (handler_)
        handler_(press.id, press.time);
}

void X11GlobalHotKeys::renewGrabs()
{
    // The keys may sit at other keycodes, and the lock keys on other modifiers, in the new keymap.
    for (auto& [ref, g] : grabs_)
        ungrab(g);
    for (auto& [ref, g] : grabs_) {
        g.keycode = layout_.keycodeFor(g.keyCode);
        g.modifiers = layout_.modifierMask(g.flags);
        g.numLock = layout_.numLockMask();
        if (!grab(g.keycode, g.modifiers, g.numLock))
            g.keycode = 0;
    }
    updateWatchedKeys();
}

} // namespace platform::x11
