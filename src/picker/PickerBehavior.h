#pragma once

#include "picker/PickerRows.h"
#include "platform/KeyCodes.h"

#include <Qt>

#include <functional>
#include <optional>

namespace capture {
class CaptureSession;
}

namespace picker {

namespace keys = platform::keys;

// One key press or release as the list sees it.
struct PickerKey {
    std::optional<quint32> code; // none: a key the model has no code for
    Qt::KeyboardModifiers modifiers;
    bool repeat = false;
    // The event's own time in milliseconds (the X server's, which wraps): a hold is timed by the
    // events, so a main thread that stalls between them does not turn a tap into a hold.
    quint32 time = 0;
};

struct PickerKeyboard {
    // The user is moving through the list: Space peeks even with text typed.
    bool browsing = false;
};

// The list's keyboard and pointer model: turns keys, hovers and clicks into session operations and
// decides when the peek opens and closes. The views own nothing of this; they ask it and obey.
class PickerBehavior {
public:
    struct Hooks {
        std::function<bool()> peekOpen = [] { return false; };
        std::function<void(bool animated)> hidePeek = [](bool) {};
        // Shows the frame in the peek; false when there is no screen to show it on.
        std::function<bool(const capture::CapturedFrame&)> showPeek = [](const capture::CapturedFrame&) {
            return false;
        };
        // Uncommitted input-method text in the search field.
        std::function<bool()> markedText = [] { return false; };
        std::function<QString()> searchText = [] { return QString(); };
        std::function<void()> capturePanel = [] {};
    };

    // A Space held longer than this closes the peek on release.
    static constexpr quint32 holdThresholdMs = 350;

    PickerBehavior(capture::CaptureSession& session, Hooks hooks);

    // True when the key was consumed.
    bool keyDown(const PickerKey& key);
    void keyUp(const PickerKey& key);
    void closePeek();
    void endBrowsing() { keyboard_.browsing = false; }
    void searchChanged(const QString& text);
    void chooseRow(const std::vector<PickerEntry>& rows, int index, bool click, bool command);

    // A new opening: nothing tracked, the peek gone at once.
    void reset();
    // The session changed: the peek follows the selection's preview.
    void followPreview();

    const PickerKeyboard& keyboard() const { return keyboard_; }
    // The time of the Space press that opened or asked for the peek.
    const std::optional<quint32>& peekHeldSince() const { return peekHeldSince_; }
    bool peekPending() const { return peekPending_; }

private:
    bool space(const PickerKey& key);
    void dropPeek(bool animated);

    capture::CaptureSession& session_;
    Hooks hooks_;
    PickerKeyboard keyboard_;
    std::optional<quint32> peekHeldSince_;
    bool peekPending_ = false;
};

} // namespace picker
