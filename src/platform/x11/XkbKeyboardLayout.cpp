/*
 * Follows the server's keyboard map and active layout, and translates between the model's key
 * codes, X keycodes, modifier masks and the text a key types. XKB notices arrive on the event
 * thread and are posted to the main thread: map changes lead to a delayed reload(), layout
 * switches go to stateChanged(). The queries all read keymap_ and state_, which reload() replaces
 * as a pair. Apart from that, HeldKeys watches Qt's own connection and notes for each press
 * whether it is a repeat, which isRepeat() looks up when Qt delivers the key event.
 */
#include "platform/x11/XkbKeyboardLayout.h"

#include "platform/Clock.h"
#include "platform/x11/QtConnection.h"
#include "platform/x11/XkbKeyNames.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

// The xcb header names struct fields "explicit", which is a keyword in C++. The rename has to end
// right after that header, before others use the keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <set>

namespace platform::x11 {

namespace {

// One layout switch sends several notices; one reload after the last is enough.
constexpr std::chrono::milliseconds reloadDebounce{60};

// Dead keys show as the character they put on the next letter.
uint32_t deadKeyCharacter(xkb_keysym_t sym)
{
    // The dead keysyms have no character of their own in the Unicode conversion, so keyText() asks
    // here first. 0 sends it on to the general conversion.
    switch (sym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'´';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'¯';
    case XKB_KEY_dead_breve: return U'˘';
    case XKB_KEY_dead_abovedot: return U'˙';
    case XKB_KEY_dead_diaeresis: return U'¨';
    case XKB_KEY_dead_abovering: return U'˚';
    case XKB_KEY_dead_doubleacute: return U'˝';
    case XKB_KEY_dead_caron: return U'ˇ';
    case XKB_KEY_dead_cedilla: return U'¸';
    case XKB_KEY_dead_ogonek: return U'˛';
    default: return 0;
    }
}

} // namespace

// The keys held down on Qt's connection, from its key events before Qt reads them. Presses are kept
// by key and time until their key events have been delivered: Qt delivers them after it has read a
// batch.
struct XkbKeyboardLayout::HeldKeys final : QAbstractNativeEventFilter {
    struct Press {
        xcb_keycode_t code = 0;
        xcb_timestamp_t time = 0;
        bool repeat = false;
    };
    // True once the server has agreed to send a held key as presses without releases between them.
    // The whole filter rests on that: with a release before each repeat, lastDown would be false
    // every time.
    bool detectable = false;
    // A press of a key still down this long after its last one is taken for a new press: its release
    // went to another program's window, which had the keyboard meanwhile.
    xcb_timestamp_t longestRepeat = 2000;
    // The server repeats only the key pressed last, and only while it is down: a press of any other
    // key, or our window's taking the focus (a release of the last key may have gone to the window that
    // had it), ends that key's run.
    bool lastDown = false;
    xcb_keycode_t lastKey = 0;
    xcb_timestamp_t lastPress = 0;
    // A ring of the last 64 presses; the 65th overwrites the first. It must be longer than the run
    // of presses Qt reads before it delivers them.
    std::array<Press, 64> presses{};
    size_t next = 0;

    // Works on Qt's connection, as the flag counts per client and Qt receives the key events.
    // Without XKB or the flag no filter is installed, and isRepeat() relies on the caller's flag.
    HeldKeys()
    {
        xcb_connection_t* c = qtConnection();
        const xcb_query_extension_reply_t* xkb = c ? xcb_get_extension_data(c, &xcb_xkb_id) : nullptr;
        if (!xkb || !xkb->present)
            return;
        const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
            c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
        detectable = reply && (reply->value & flag);
        std::free(reply);
        if (!detectable)
            return;
        xcb_xkb_get_controls_reply_t* controls = xcb_xkb_get_controls_reply(
            c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        // Twice the delay plus interval, but at least 2000 ms. A delay of 600 and an interval of
        // 100 give 1400, so 2000 stays; 1000 and 500 give 3000. Slow repeat settings are thus not
        // mistaken for new presses.
        if (controls)
            longestRepeat = std::max<xcb_timestamp_t>(longestRepeat,
                                                      2 * (controls->repeatDelay + controls->repeatInterval));
        std::free(controls);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HeldKeys() override
    {
        if (detectable && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    // Returns false on every path, so Qt still handles each event itself.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_FOCUS_IN) {
            lastDown = false;
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (type == XCB_KEY_RELEASE) {
            // Releasing a different key leaves the run alone: with A held, then B pressed, letting
            // go of A does not stop B's repeats.
            if (key->detail == lastKey)
                lastDown = false;
            return false;
        }
        // The server's clock wraps; the difference does not care.
        const bool repeat = lastDown && key->detail == lastKey
                            && xcb_timestamp_t(key->time - lastPress) <= longestRepeat;
        lastDown = true;
        lastKey = key->detail;
        lastPress = key->time;
        presses[next] = {key->detail, key->time, repeat};
        next = (next + 1) % presses.size();
        return false;
    }

    // Key and time together identify a press. The test for code 0 keeps the unused slots, which
    // are all zero, from matching. None means a release, or a press that has dropped out of the
    // ring.
    std::optional<bool> repeats(quint32 code, quint64 time) const
    {
        for (const Press& p : presses)
            if (p.code == code && p.time == time && code != 0)
                return p.repeat;
        return std::nullopt;
    }
};

XkbKeyboardLayout::XkbKeyboardLayout(EventConnection& events, Clock& clock, QObject* parent)
    : KeyboardLayout(parent), events_(events), clock_(clock)
{
    // Independent of the setup below, so repeats are recognised even when the constructor returns
    // early.
    if (qtConnection())
        held_ = std::make_unique<HeldKeys>();
    xcb_connection_t* c = events_.get();
    // Has to come before the other xkb_x11 calls on this connection. It also yields the number
    // that the server gives XKB events, which the listener compares with.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase_, nullptr))
        return;
    deviceID_ = xkb_x11_get_core_keyboard_device_id(c);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (deviceID_ < 0 || !context_)
        return;

    const uint16_t selected = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                              | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP
                              | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
                              | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    // Only group changes are asked for, so pressing Shift or Ctrl causes no notice. The modifiers
    // in state_ are therefore not current, and the code here reads nothing but the layout from it.
    details.affectState = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
                          | XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = details.affectState;
    xcb_xkb_select_events_aux(c, uint16_t(deviceID_), selected, 0, 0, mapParts, mapParts, &details);

    const uint8_t base = xkbEventBase_;
    const auto post = link_.poster();
    listener_ = events_.addListener([this, base, post](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != base)
            return;
        switch (event->pad0) { // the XKB event's own type
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY: post([this] { scheduleReload(); }); break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            // The notice is copied into the posted call, because the event is freed once the
            // listeners have returned.
            post([this, s = *s] {
                stateChanged(s.baseMods, s.latchedMods, s.lockedMods, s.baseGroup, s.latchedGroup, s.lockedGroup);
            });
            break;
        }
        default: break;
        }
    });
    // Read after the selection and the listener are in place, so that a change during the read
    // still brings a notice.
    reload();
}

bool XkbKeyboardLayout::isRepeat(quint32 nativeScanCode, quint64 timestamp, bool flagged) const
{
    // Without detectable repeat nothing was recorded, and the caller's own flag is the best
    // answer.
    if (!held_ || !held_->detectable)
        return flagged;
    // A release is never a repeat: the server sends none for a held key.
    return held_->repeats(nativeScanCode, timestamp).value_or(false);
}

XkbKeyboardLayout::~XkbKeyboardLayout()
{
    // Goes first, so that no further notices are picked up while the keymap and state are
    // released. The xkbcommon unref functions accept null, which covers a constructor that
    // returned early.
    if (listener_ >= 0)
        events_.removeListener(listener_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void XkbKeyboardLayout::scheduleReload()
{
    // Both signals come after the reload, so receivers that query the layout at once see the new
    // map. They are sent even when the reload kept the old one.
    reloadTimer_ = clock_.after(reloadDebounce, this, [this] {
        reload();
        Q_EMIT keymapChanged();
        Q_EMIT changed();
    });
}

void XkbKeyboardLayout::reload()
{
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, events_.get(), deviceID_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return; // keep the last good keymap
    // Keymap and state are both built before the old ones are let go. If either fails, the old
    // pair stays whole, and a state never belongs to a different keymap.
    xkb_state* state = xkb_x11_state_new_from_device(keymap, events_.get(), deviceID_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    // Searches keymap_, so it has to follow the swap.
    readModifierMap();
}

void XkbKeyboardLayout::readModifierMap()
{
    // Which real modifier each of our modifiers and Num Lock sits on, from the core modifier map.
    xcb_connection_t* c = events_.get();
    Reply<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    // Collects the keycodes whose unshifted symbol in the first layout is one of syms, then
    // returns the bit of the first modifier that lists one of them. If Alt_L is keycode 64 and
    // stands in row 3, the result is 1 << 3 = 8, which is Mod1. Without a match or a reply it is
    // the usual mask.
    const auto maskOf = [&](std::initializer_list<xkb_keysym_t> syms, uint16_t fallback) -> uint16_t {
        if (!map || !keymap_)
            return fallback;
        std::set<xkb_keycode_t> keys;
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_); key <= xkb_keymap_max_keycode(keymap_); ++key) {
            const xkb_keysym_t* found = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &found);
            for (int i = 0; i < n; ++i)
                for (xkb_keysym_t sym : syms)
                    if (found[i] == sym)
                        keys.insert(key);
        }
        // One flat table of eight rows, in the order Shift, Lock, Control, Mod1 to Mod5. With four
        // keycodes per modifier, slot 1 of row 3 is item 13. Unused slots hold 0.
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
        const int perModifier = map->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < perModifier; ++i)
                if (codes[mod * perModifier + i] && keys.contains(codes[mod * perModifier + i]))
                    return uint16_t(1u << mod);
        return fallback;
    };
    // Control and Shift have fixed bits in the core protocol. Alt, Super and Num Lock may sit on
    // any of Mod1 to Mod5 and have to be looked up.
    ctrl_ = XCB_MOD_MASK_CONTROL;
    shift_ = XCB_MOD_MASK_SHIFT;
    alt_ = maskOf({XKB_KEY_Alt_L, XKB_KEY_Alt_R, XKB_KEY_Meta_L}, XCB_MOD_MASK_1);
    super_ = maskOf({XKB_KEY_Super_L, XKB_KEY_Super_R}, XCB_MOD_MASK_4);
    numLock_ = maskOf({XKB_KEY_Num_Lock}, XCB_MOD_MASK_2);
}

void XkbKeyboardLayout::stateChanged(uint16_t base, uint16_t latched, uint16_t locked, int16_t baseGroup,
                                     int16_t latchedGroup, uint16_t lockedGroup)
{
    if (!state_)
        return;
    // Compares the effective layout, which combines base, latched and locked group. A notice that
    // shifts the parts but leaves the same layout active emits nothing.
    const xkb_layout_index_t before = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_update_mask(state_, base, latched, locked, xkb_layout_index_t(baseGroup),
                          xkb_layout_index_t(latchedGroup), lockedGroup);
    if (xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE) != before)
        Q_EMIT changed();
}

xcb_keycode_t XkbKeyboardLayout::keycodeFor(quint32 keyCode) const
{
    const char* name = xkbKeyName(keyCode);
    if (!keymap_ || !name)
        return 0;
    // Looked up by position name, so the result is the same key whatever the active layout types
    // on it.
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap_, name);
    // Keycode 0 would mean any key to a grab.
    return key == XKB_KEYCODE_INVALID || key > 255 ? 0 : xcb_keycode_t(key);
}

std::optional<quint32> XkbKeyboardLayout::keyCodeFor(xcb_keycode_t keycode) const
{
    if (!keymap_ || keycode == 0)
        return std::nullopt;
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (!name)
        return std::nullopt;
    return keyCodeForXkbName(name);
}

std::optional<quint32> XkbKeyboardLayout::keyCodeForScanCode(quint32 nativeScanCode) const
{
    // Checked before the cast to eight bits, where 294 would turn into 38 and name the wrong key.
    if (nativeScanCode == 0 || nativeScanCode > 255)
        return std::nullopt;
    return keyCodeFor(xcb_keycode_t(nativeScanCode));
}

std::optional<quint32> XkbKeyboardLayout::scanCodeForKeyCode(quint32 keyCode) const
{
    const xcb_keycode_t keycode = keycodeFor(keyCode);
    if (keycode == 0)
        return std::nullopt;
    return keycode;
}

// Turns the model's flags into the bits X uses on this keyboard. 0x300 gives ctrl_ | shift_, that
// is 4 | 1 = 5. Flags not tested here are ignored.
uint16_t XkbKeyboardLayout::modifierMask(quint32 flags) const
{
    uint16_t mask = 0;
    if (flags & 0x100)
        mask |= ctrl_;
    if (flags & 0x200)
        mask |= shift_;
    if (flags & 0x800)
        mask |= alt_;
    if (flags & 0x1000)
        mask |= super_;
    return mask;
}

// Gives the character the key would type on the active layout with these modifiers held, none if
// it types no character. The modifier bits are those of modifierMask() moved down by eight: 0x200
// there is 2 here.
std::optional<QString> XkbKeyboardLayout::keyText(quint32 keyCode, quint32 modifierState) const
{
    const xcb_keycode_t key = keycodeFor(keyCode);
    if (!key || !state_)
        return std::nullopt;
    // A scratch state takes the asked modifiers, so state_ keeps following the real keyboard.
    xkb_state* probe = xkb_state_new(keymap_);
    if (!probe)
        return std::nullopt;
    const auto modIndex = [&](const char* name) { return xkb_keymap_mod_get_index(keymap_, name); };
    xkb_mod_mask_t mods = 0;
    const std::pair<quint32, const char*> bits[] = {
        {1, XKB_MOD_NAME_CTRL}, {2, XKB_MOD_NAME_SHIFT}, {8, XKB_MOD_NAME_ALT}, {16, XKB_MOD_NAME_LOGO}};
    for (const auto& [bit, name] : bits) {
        // The keymap decides each modifier's index, so the mask is built from the names. With
        // Shift at index 0, bit 2 becomes 1 << 0. A modifier the keymap lacks is left out.
        const xkb_mod_index_t index = modIndex(name);
        if ((modifierState & bit) && index != XKB_MOD_INVALID)
            mods |= 1u << index;
    }
    const xkb_layout_index_t group = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    // The effective layout goes in as the locked one, with base and latched at 0, so the probe
    // ends up on the same layout.
    xkb_state_update_mask(probe, mods, 0, 0, 0, 0, group);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_state_key_get_syms(probe, key, &syms);
    std::optional<QString> text;
    // A key may have no symbol or several at this level; neither can be shown as one character, so
    // the text stays empty.
    if (count == 1) {
        // From the keysym itself: the state's own text would turn Ctrl+letter into a control character.
        uint32_t ch = deadKeyCharacter(syms[0]);
        if (!ch)
            ch = xkb_keysym_to_utf32(syms[0]);
        if (ch)
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1);
    }
    xkb_state_unref(probe);
    return text;
}

std::optional<bool> XkbKeyboardLayout::isASCIICapable() const
{
    if (!state_)
        return std::nullopt;
    // ASCII-capable when the main block's keys type every Latin letter on the active group.
    std::set<char16_t> letters;
    // Codes without a key, or whose key types nothing, give no text and are passed over.
    for (quint32 code = 0; code <= 50; ++code) {
        const auto text = keyText(code, 0);
        // Characters that need two UTF-16 units cannot be Latin letters and are skipped.
        if (text && text->size() == 1) {
            const char16_t c = text->at(0).toLower().unicode();
            if (c >= u'a' && c <= u'z')
                letters.insert(c);
        }
    }
    // The set counts each letter once, so 26 means the whole alphabet wherever the letters lie:
    // AZERTY passes, while a Cyrillic layout without Latin letters yields 0 and is false.
    return letters.size() == 26;
}

} // namespace platform::x11
