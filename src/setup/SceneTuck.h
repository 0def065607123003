#pragma once

#include <chrono>
#include <memory>
#include <optional>

class QObject;

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace setup {

class ForestCamScene;

// When the scene's foot tucks away: a while after the practice capture, once the window is in front,
// and back out when there is no capture (a replay starting over).
class SceneTuck {
public:
    // context: what the wait lives with.
    SceneTuck(ForestCamScene& scene, platform::Clock& clock, std::chrono::milliseconds delay, QObject* context);
    ~SceneTuck();

    // The wait starts again whenever the capture or the window's being in front changes.
    void follow(bool captured, bool inFront);

private:
    ForestCamScene& scene_;
    platform::Clock& clock_;
    std::chrono::milliseconds delay_;
    QObject* context_;
    std::optional<bool> key_;
    std::unique_ptr<platform::Timer> wait_;
};

} // namespace setup
