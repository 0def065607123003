#pragma once

#include "platform/KeyboardLayout.h"
#include "platform/x11/MainThreadLink.h"
#include "platform/x11/XConnection.h"

#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace platform::x11 {

// The core keyboard's layout through xkbcommon, following the server's keymap and active group.
// Lives on the main thread; events arrive through the event connection's thread.
class XkbKeyboardLayout final : public KeyboardLayout {
    Q_OBJECT
public:
    // clock: debounces the bursts of keymap notices that one layout switch sends.
    XkbKeyboardLayout(EventConnection& events, Clock& clock, QObject* parent = nullptr);
    ~XkbKeyboardLayout() override;

    // False when the server has no usable XKB.
    bool isValid() const { return keymap_ != nullptr; }

    std::optional<QString> keyText(quint32 keyCode, quint32 modifierState) const override;
    std::optional<bool> isASCIICapable() const override;
    // Under X11 a key event's native scan code is its X keycode.
    std::optional<quint32> keyCodeForScanCode(quint32 nativeScanCode) const override;
    std::optional<quint32> scanCodeForKeyCode(quint32 keyCode) const override;
    // Qt tells a repeat by a release that a press of the same time follows in its queue; under load
    // the press is often not there yet, and a held key acts again and again. The server is asked to
    // repeat keys to our windows as presses alone (detectable auto-repeat), and a press of a key that
    // is still down is a repeat.
    bool isRepeat(quint32 nativeScanCode, quint64 timestamp, bool flagged) const override;

    // The X keycode at a model key code's position; 0 when the keyboard has no such key.
    xcb_keycode_t keycodeFor(quint32 keyCode) const;
    std::optional<quint32> keyCodeFor(xcb_keycode_t keycode) const;

    // X modifier masks: of stored shortcut flags, of the lock keys, and of the four modifiers that
    // shortcuts use.
    uint16_t modifierMask(quint32 flags) const;
    uint16_t numLockMask() const { return numLock_; }
    uint16_t shortcutModifiersMask() const { return ctrl_ | shift_ | alt_ | super_; }

Q_SIGNALS:
    // Keys or modifier masks may have moved: grabs must be taken again.
    void keymapChanged();

private:
    void reload();
    void readModifierMap();
    void stateChanged(uint16_t base, uint16_t latched, uint16_t locked, int16_t baseGroup, int16_t latchedGroup,
                      uint16_t lockedGroup);
    void scheduleReload();

    EventConnection& events_;
    Clock& clock_;
    int listener_ = -1;
    uint8_t xkbEventBase_ = 0;
    int32_t deviceID_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::unique_ptr<Timer> reloadTimer_;
    uint16_t ctrl_ = 0, shift_ = 0, alt_ = 0, super_ = 0, numLock_ = 0;
    MainThreadLink link_;
    struct HeldKeys;
    std::unique_ptr<HeldKeys> held_;
};

} // namespace platform::x11
