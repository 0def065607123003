#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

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
// without the focus. Once the key is let go it draws itself focused again: the picture waits until
// its window has caught up with the release and stopped drawing for a moment, having drawn again if
// it drew before it caught up. A press that came while another program held the keyboard took
// nothing: the moment is at once.
class FrontRedrawWait final : public QObject {
    Q_OBJECT
public:
    // How long the window must draw nothing.
    static constexpr std::chrono::milliseconds quiet{30};
    // After the key is let go, no longer than this for the window to draw and settle; also the whole
    // wait where its drawing cannot be seen. GTK's focus animations run for 200 ms (GTK 3) to 320 ms
    // (GTK 4).
    static constexpr std::chrono::milliseconds redrawLimit{500};
    // A key held longer is not waited for: the picture shows the screen as it is then.
    static constexpr std::chrono::milliseconds keysLimit{2000};

    // Starts at the shortcut's press, while its key grab holds the keyboard. `ready` runs once, on
    // this object's thread and never inside the constructor, unless this goes first.
    FrontRedrawWait(prefs::HotKeys& keys, platform::Clock& clock, std::function<void()> ready,
                    QObject* parent = nullptr);
    ~FrontRedrawWait() override;

private:
    void released(bool held);
    void caughtUp();
    void drew();
    void finish();

    platform::Clock& clock_;
    std::function<void()> ready_;
    std::unique_ptr<platform::DrawingWatch> watch_;
    std::unique_ptr<platform::Timer> keysLimit_, redrawLimit_, quiet_;
    bool released_ = false;
    bool caughtUp_ = false;
    bool drewBefore_ = false; // before it caught up
};

} // namespace shell
