#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The identifier a hot key is registered with and pressed as: a four-character signature of its
// owner and a number.
struct HotKeyID {
    quint32 signature = 0;
    quint32 number = 0;
    bool operator==(const HotKeyID&) const = default;
};

// Watching a window draw; it ends when this goes.
class DrawingWatch {
public:
    virtual ~DrawingWatch() = default;
};

// The system's global hot keys. Main thread only; presses reach the handler on the main thread.
class GlobalHotKeys {
public:
    using Ref = quint64;
    // Gets a press with the time of the key event (the X server's time); returns whether it was ours.
    using Handler = std::function<bool(HotKeyID id, quint32 eventTime)>;

    virtual ~GlobalHotKeys() = default;

    // False when presses cannot be received at all.
    virtual bool installHandler(Handler handler) = 0;
    virtual void removeHandler() = 0;

    // Takes a combination (model key code, stored shortcut flags) exclusively, whatever lock keys are
    // on. None when the system refuses it: another program holds it, or the key does not exist.
    virtual std::optional<Ref> registerHotKey(quint32 keyCode, quint32 flags, HotKeyID id) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;

    // Runs `then` on the main thread, never inside this call, once no press of ours holds the
    // keyboard: at once when none does, else when the pressed key is let go. A press that held it
    // took the keyboard focus from the application in front meanwhile; `held` says whether one did.
    virtual void whenReleased(std::function<void(bool held)> then) = 0;

    // Calls `drawn` on the main thread, never inside this call, each time the top-level window that
    // has the keyboard focus now draws, until the watch goes; and `caughtUp` once after a press of
    // ours has let the keyboard go, when that window has read all that came before: what it draws
    // from then on it draws with the focus back, in the order of the calls. A window that cannot tell
    // is caught up at the release. Neither is called once the watch has gone, not even one that was
    // due in the same turn. Null when drawing cannot be seen or no window has the focus.
    virtual std::unique_ptr<DrawingWatch> watchFocusedWindow(std::function<void()> drawn,
                                                             std::function<void()> caughtUp) = 0;
};

} // namespace platform
