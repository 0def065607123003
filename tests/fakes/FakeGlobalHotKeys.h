#pragma once

#include "platform/GlobalHotKeys.h"
#include "platform/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace fakes {

// Hot keys in memory. Tests mark combinations as held by another program and press registered ones.
class FakeGlobalHotKeys final : public platform::GlobalHotKeys {
public:
    struct Grab {
        quint32 code;
        quint32 flags;
        platform::HotKeyID id;
    };

    bool installHandler(Handler h) override
    {
        ++installs;
        if (refuseHandler)
            return false;
        handler = std::move(h);
        return true;
    }
    void removeHandler() override { handler = nullptr; }
    std::optional<Ref> registerHotKey(quint32 code, quint32 flags, platform::HotKeyID id) override
    {
        ++registerCalls;
        if (heldElsewhere.contains({code, flags}))
            return std::nullopt;
        const Ref ref = nextRef++;
        grabs[ref] = {code, flags, id};
        return ref;
    }
    void unregisterHotKey(Ref ref) override
    {
        ++unregisterCalls;
        grabs.erase(ref);
    }

    void whenReleased(std::function<void(bool held)> then) override
    {
        if (keysHeld)
            releaseWaiters.push_back(std::move(then));
        else
            platform::postQueued(QCoreApplication::instance(), [then = std::move(then)] { then(false); });
    }
    // Lets go of the keys of a press that held the keyboard (keysHeld).
    void releaseKeys()
    {
        keysHeld = false;
        const bool held = !releaseWaiters.empty();
        for (auto& then : std::exchange(releaseWaiters, {}))
            then(true);
        if (held && !answersPings)
            catchUp();
    }

    // The focused window's drawing, told by draw() while watched.
    class Watch final : public platform::DrawingWatch {
    public:
        Watch(FakeGlobalHotKeys& keys, std::function<void()> drawn, std::function<void()> caughtUp) : keys_(keys)
        {
            keys_.drawn_ = std::move(drawn);
            keys_.caughtUp_ = std::move(caughtUp);
        }
        ~Watch() override
        {
            keys_.drawn_ = nullptr;
            keys_.caughtUp_ = nullptr;
        }

    private:
        FakeGlobalHotKeys& keys_;
    };
    std::unique_ptr<platform::DrawingWatch> watchFocusedWindow(std::function<void()> drawn,
                                                               std::function<void()> caughtUp) override
    {
        if (!drawingSeen)
            return nullptr;
        return std::make_unique<Watch>(*this, std::move(drawn), std::move(caughtUp));
    }
    bool watchingDrawing() const { return bool(drawn_); }
    void draw()
    {
        if (drawn_)
            drawn_();
    }
    // The watched window has read all that came before the release (answersPings: told by the test).
    void catchUp()
    {
        if (caughtUp_)
            caughtUp_();
    }

    bool isGrabbed(quint32 code, quint32 flags) const
    {
        for (const auto& [ref, grab] : grabs)
            if (grab.code == code && grab.flags == flags)
                return true;
        return false;
    }
    // Presses a grabbed combination; false when it is not grabbed or not taken by the handler.
    bool press(quint32 code, quint32 flags, quint32 time = 1)
    {
        for (const auto& [ref, grab] : grabs)
            if (grab.code == code && grab.flags == flags)
                return handler && handler(grab.id, time);
        return false;
    }

    Handler handler;
    bool refuseHandler = false;
    // Whether a press holds the keyboard until releaseKeys().
    bool keysHeld = false;
    // Whether the focused window's drawing can be watched.
    bool drawingSeen = true;
    // The watched window tells when it has caught up with a release (catchUp); else it is at once.
    bool answersPings = false;
    std::vector<std::function<void(bool)>> releaseWaiters;
    std::set<std::pair<quint32, quint32>> heldElsewhere;
    std::map<Ref, Grab> grabs;
    Ref nextRef = 1;
    int installs = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;

private:
    std::function<void()> drawn_, caughtUp_;
};

} // namespace fakes
