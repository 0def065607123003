#pragma once

#include "platform/GlobalHotKeys.h"
#include "platform/x11/MainThreadLink.h"
#include "platform/x11/XConnection.h"

#include <QObject>

#include <map>
#include <set>

namespace platform::x11 {

class XkbKeyboardLayout;

// Hot keys as passive key grabs on the root window of the event connection, one per lock-key
// variant. Auto-repeats of a held combination are not presses. Main thread only.
class X11GlobalHotKeys final : public QObject, public GlobalHotKeys {
    Q_OBJECT
public:
    X11GlobalHotKeys(EventConnection& events, XkbKeyboardLayout& layout, QObject* parent = nullptr);
    ~X11GlobalHotKeys() override;

    bool installHandler(Handler handler) override;
    void removeHandler() override;
    std::optional<Ref> registerHotKey(quint32 keyCode, quint32 flags, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;

private:
    struct Grab {
        quint32 keyCode;
        quint32 flags;
        HotKeyID id;
        xcb_keycode_t keycode; // 0 while the current keymap has no such key
        uint16_t modifiers;
        uint16_t numLock; // the lock variants were taken with this Num Lock mask
    };

    bool grab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock);
    void ungrab(xcb_keycode_t keycode, uint16_t modifiers, uint16_t numLock);
    void ungrab(const Grab& g) { ungrab(g.keycode, g.modifiers, g.numLock); }
    void keyEvent(bool press, xcb_keycode_t keycode, uint16_t state, xcb_timestamp_t time);
    void renewGrabs();

    EventConnection& events_;
    XkbKeyboardLayout& layout_;
    Handler handler_;
    int listener_ = -1;
    std::map<Ref, Grab> grabs_;
    Ref nextRef_ = 1;
    std::set<xcb_keycode_t> held_;
    MainThreadLink link_;
};

} // namespace platform::x11
