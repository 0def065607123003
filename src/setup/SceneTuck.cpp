/*
 * Holds the scene's animated tuck back until the capture is made and the window has stayed in
 * front for the whole delay.
 */
#include "setup/SceneTuck.h"

#include "platform/Clock.h"
#include "setup/SceneViews.h"

namespace setup {

SceneTuck::SceneTuck(ForestCamScene& scene, platform::Clock& clock, std::chrono::milliseconds delay, QObject* context)
    : scene_(scene), clock_(clock), delay_(delay), context_(context)
{
}

SceneTuck::~SceneTuck() = default;

void SceneTuck::follow(bool captured, bool inFront)
{
    const bool key = captured && inFront;
    if (key_ == key)
        return;
    key_ = key;
    wait_.reset();
    if (!captured) {
        scene_.setTucked(false, false);
        return;
    }
    if (!inFront)
        return;
    // wait_ keeps the timer, so the next change of key_ drops a wait still running.
    wait_ = clock_.after(delay_, context_, [this] {
        wait_.reset();
        scene_.setTucked(true, true);
    });
}

} // namespace setup
