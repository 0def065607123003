#include "platform/x11/X11GlobalHotKeys.h"

#include "platform/x11/XkbKeyboardLayout.h"

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>

namespace platform::x11 {

X11GlobalHotKeys::X11GlobalHotKeys(EventConnection& events, XkbKeyboardLayout& layout, QObject* parent)
    : QObject(parent), events_(events), layout_(layout)
{
    // Held keys then repeat as presses alone, without the release in between. Asked only of a server
    // with XKB: a request of a missing extension would close the connection.
    if (events_.hasExtension("XKEYBOARD")) {
        const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        free(xcb_xkb_per_client_flags_reply(
            events_.get(), xcb_xkb_per_client_flags(events_.get(), XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0),
            nullptr));
    }
    connect(&layout_, &XkbKeyboardLayout::keymapChanged, this, &X11GlobalHotKeys::renewGrabs);
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    removeHandler();
    for (const auto& [ref, g] : grabs_)
        ungrab(g);
    xcb_flush(events_.get());
}

bool X11GlobalHotKeys::installHandler(Handler handler)
{
    if (!events_.isConnected() || !layout_.isValid())
        return false;
    handler_ = std::move(handler);
    if (listener_ < 0) {
        const auto post = link_.poster();
        listener_ = events_.addListener([this, post](const xcb_generic_event_t* event) {
            const uint8_t type = event->response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
                return;
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            post([this, press = type == XCB_KEY_PRESS, code = key->detail, state = key->state, time = key->time] {
                keyEvent(press, code, state, time);
            });
        });
    }
    return true;
}

void X11GlobalHotKeys::removeHandler()
{
    handler_ = nullptr;
    if (listener_ >= 0) {
        events_.removeListener(listener_);
        listener_ = -1;
    }
    held_.clear();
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
        cookies.push_back(xcb_grab_key_checked(c, 0, events_.root(), modifiers | variant, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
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
    return ref;
}

void X11GlobalHotKeys::unregisterHotKey(Ref ref)
{
    auto found = grabs_.find(ref);
    if (found == grabs_.end())
        return;
    ungrab(found->second);
    grabs_.erase(found);
}

void X11GlobalHotKeys::keyEvent(bool press, xcb_keycode_t keycode, uint16_t state, xcb_timestamp_t time)
{
    if (!press) {
        held_.erase(keycode);
        return;
    }
    if (!held_.insert(keycode).second)
        return; // an auto-repeat
    const uint16_t modifiers = state & layout_.shortcutModifiersMask();
    for (const auto& [ref, g] : grabs_) {
        if (g.keycode == keycode && g.modifiers == modifiers) {
            if (handler_)
                handler_(g.id, time);
            return;
        }
    }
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
}

} // namespace platform::x11
