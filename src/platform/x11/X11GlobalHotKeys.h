#pragma once

#include "platform/GlobalHotKeys.h"
#include "platform/x11/MainThreadLink.h"
#include "platform/x11/XConnection.h"

#include <QObject>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform::x11 {

class XkbKeyboardLayout;

// Hot keys as passive key grabs on the root window of the event connection, one per lock-key
// variant. Auto-repeats of a held combination are not presses. Main thread only.
//
// A passive grab fires only while no other client holds the keyboard, and GTK and Qt menus hold it
// while they are open. X Input raw key events still reach us then: a raw press of a grabbed
// combination that the grab did not deliver is the press. The grab keeps the keys from the
// application whenever it can fire, so the raw path never acts while it does.
class X11GlobalHotKeys final : public QObject, public GlobalHotKeys {
    Q_OBJECT
public:
    X11GlobalHotKeys(EventConnection& events, XkbKeyboardLayout& layout, QObject* parent = nullptr);
    ~X11GlobalHotKeys() override;

    bool installHandler(Handler handler) override;
    void removeHandler() override;
    std::optional<Ref> registerHotKey(quint32 keyCode, quint32 flags, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;
    void whenReleased(std::function<void(bool held)> then) override;
    std::unique_ptr<DrawingWatch> watchFocusedWindow(std::function<void()> drawn,
                                                     std::function<void()> caughtUp) override;

private:
    struct Grab {
        quint32 keyCode;
        quint32 flags;
        HotKeyID id;
        xcb_keycode_t keycode; // 0 while the current keymap has no such key
        uint16_t modifiers;
        uint16_t numLock; // the lock variants were taken with this Num Lock mask
    };
    // What the event thread reads: the keys worth reporting raw presses of, the modifiers held, and
    // the type of the Damage extension's notices (0 until it is first used).
    struct RawState {
        std::array<std::atomic<bool>, 256> watched{};
        std::atomic<uint16_t> modifiers{0};
        std::atomic<uint8_t> damageNotify{0};
        std::atomic<xcb_atom_t> protocols{0}, ping{0}; // WM_PROTOCOLS and _NET_WM_PING once pings are sent
    };
    // A window being watched draw. One that answers pings is asked one when the keyboard comes back:
    // it answers after reading what came before, the focus's return among it.
    struct Watcher {
        std::function<void()> drawn, caughtUp;
        xcb_window_t client = 0; // the window that answers pings; 0: it answers none
        // Notices from before the request that emptied the new Damage object tell of no drawing:
        // the server reports a window's whole visible area when the object is made.
        uint32_t firstSequence = 0;
        bool awaitingAnswer = false;
        xcb_timestamp_t pingTime = 0;
    };
    // The watchers by their Damage objects; main thread only. Watches that outlive this object find
    // it empty.
    struct Drawings {
        xcb_connection_t* c = nullptr;
        std::map<uint32_t, Watcher> watchers;
    };
    class FocusDrawing;
    // A raw press of a grabbed combination, waiting to learn whether the grab delivered it too.
    struct RawPress {
        xcb_keycode_t keycode;
        HotKeyID id;
        xcb_timestamp_t time;
        uint32_t mark;
    };

    bool grab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock);
    void ungrab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock);
    void ungrab(const Grab& g) { ungrab(g.keycode, g.modifiers, g.numLock); }
    void keyEvent(bool press, xcb_keycode_t keycode, uint16_t state, xcb_timestamp_t time);
    void rawKeyEvent(bool press, xcb_keycode_t keycode, uint16_t modifiers, xcb_timestamp_t time);
    void markArrived(uint32_t mark);
    const Grab* grabFor(xcb_keycode_t keycode, uint16_t modifiers) const;
    void renewGrabs();
    void updateWatchedKeys();
    void releaseKeyboard(xcb_timestamp_t time = XCB_CURRENT_TIME);
    bool damageReady();
    void damaged(uint32_t damage, uint32_t sequence);
    // The client inside `topLevel`, from the focused window `focus` up, if it answers pings; else 0.
    xcb_window_t pingableClient(xcb_window_t focus, xcb_window_t topLevel);
    void answered(xcb_window_t client, xcb_timestamp_t time);
    void tellCaughtUp(const std::vector<uint32_t>& damages);

    EventConnection& events_;
    XkbKeyboardLayout& layout_;
    Handler handler_;
    int listener_ = -1;
    std::map<Ref, Grab> grabs_;
    Ref nextRef_ = 1;
    std::set<xcb_keycode_t> held_;
    std::set<xcb_keycode_t> rawHeld_;
    // The key whose press our grab delivered; the keyboard is ours until it is let go.
    xcb_keycode_t holding_ = 0;
    std::vector<std::function<void(bool)>> releaseWaiters_;
    std::optional<RawPress> rawPress_;
    uint32_t nextMark_ = 0;
    // Receives the marks that tell a raw press's outcome: sent after the press, they arrive after
    // every event the press caused.
    xcb_window_t markWindow_ = 0;
    uint8_t xkbEventBase_ = 0;
    std::shared_ptr<RawState> raw_ = std::make_shared<RawState>();
    std::shared_ptr<Drawings> drawings_ = std::make_shared<Drawings>();
    std::optional<bool> hasDamage_; // asked on first use
    bool answersSelected_ = false;
    MainThreadLink link_;
};

} // namespace platform::x11
