#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class DrawingWatch;
class Timer;
} // namespace platform

namespace prefs {
class HotKeys;
}

namespace shell {

// After the front window's shortcut, the moment to take the picture. While the shortcut's key is
// down our key grab holds the keyboard, and the application in front may draw itself as it does
// without the focus. Once the key is let go it draws itself focused again, and a toolkit may fade
// that look in over several frames. The picture waits until its window has caught up with the
// release and then drawn nothing for a moment; a window that draws again meanwhile is animating,
// and is waited for until its focus animations have had their time and it has drawn a frame begun
// after that, or stopped drawing: it may animate something else all along. A press that came while
// another program held the keyboard took nothing: the moment is at once.
class FrontRedrawWait final : public QObject {
    Q_OBJECT
public:
    // How long the window must draw nothing, at the least; a window whose last frame took longer
    // must draw nothing for twice that.
    static constexpr std::chrono::milliseconds quiet{30};
    // From its first frame after it has caught up, how long its focused look may still change: GTK's
    // focus animations run for 200 ms (GTK 3) to 300 ms (GTK 4).
    static constexpr std::chrono::milliseconds animations{320};
    // After the key is let go, no longer than this for the window to draw and settle; also the whole
    // wait where its drawing cannot be seen. On a loaded machine a window may answer 100 ms after the
    // release, its first frame take 60 ms more, and its frames come 50 to 250 ms apart.
    static constexpr std::chrono::milliseconds redrawLimit{1000};
    // A key held longer is not waited for: the picture shows the screen as it is then.
    static constexpr std::chrono::milliseconds keysLimit{2000};

    // Starts at the shortcut's press, while its key grab holds the keyboard. `ready` runs once, on
    // this object's thread and never inside the constructor, unless this goes first.
    FrontRedrawWait(prefs::HotKeys& keys, platform::Clock& clock, std::function<void()> ready,
                    QObject* parent = nullptr);
    ~FrontRedrawWait() override;

    // For work begun ahead of the moment: `quietBegins` runs as each moment without drawing begins
    // that ends the wait unless the window draws, and `drew` each time it draws. Neither runs once
    // `ready` has.
    std::function<void()> quietBegins = [] {};
    std::function<void()> drew = [] {};

private:
    using Time = std::chrono::nanoseconds;

    void released(bool held);
    void caughtUp();
    void drawn();
    void settle();
    void waitQuiet(Time idle);
    void finish();

    platform::Clock& clock_;
    std::function<void()> ready_;
    std::unique_ptr<platform::DrawingWatch> watch_;
    std::unique_ptr<platform::Timer> keysLimit_, redrawLimit_, animations_, quiet_;
    bool released_ = false;
    bool drewBefore_ = false; // before it caught up
    std::optional<Time> caughtUp_;
    // Since it caught up: its frames, when the last came and how long it took.
    int frames_ = 0;
    Time lastFrame_{}, frame_{};
    bool settled_ = false;     // its animations have had their time
    bool drewSettled_ = false; // since then
};

} // namespace shell
