#include "shell/FrontRedrawWait.h"

#include "platform/Clock.h"
#include "platform/GlobalHotKeys.h"
#include "prefs/HotKeys.h"

#include <QPointer>

#include <algorithm>

namespace shell {

FrontRedrawWait::FrontRedrawWait(prefs::HotKeys& keys, platform::Clock& clock, std::function<void()> ready,
                                 QObject* parent)
    : QObject(parent), clock_(clock), ready_(std::move(ready))
{
    // The watch is ours: once it ends, neither of its calls comes.
    watch_ = keys.watchFocusedWindow([this] { drawn(); }, [this] { caughtUp(); });
    keysLimit_ = clock_.after(keysLimit, this, [this] { finish(); });
    const QPointer<FrontRedrawWait> self(this);
    keys.whenReleased([self](bool held) {
        if (self)
            self->released(held);
    });
}

FrontRedrawWait::~FrontRedrawWait() = default;

void FrontRedrawWait::released(bool held)
{
    if (!held)
        return finish();
    released_ = true;
    keysLimit_.reset();
    redrawLimit_ = clock_.after(redrawLimit, this, [this] { finish(); });
}

void FrontRedrawWait::caughtUp()
{
    if (!released_ || caughtUp_)
        return;
    caughtUp_ = clock_.monotonic();
    // What it drew until now may show it unfocused: its quiet begins with its next drawing.
    if (!drewBefore_)
        waitQuiet(Time::zero());
}

void FrontRedrawWait::drawn()
{
    if (ready_)
        drew();
    if (!caughtUp_) {
        drewBefore_ = true;
        return;
    }
    // The frame before this one came once its animations had had their time: this one began after.
    if (drewSettled_)
        return finish();
    drewSettled_ = settled_;
    const Time now = clock_.monotonic();
    frame_ = now - (frames_ ? lastFrame_ : *caughtUp_);
    lastFrame_ = now;
    if (++frames_ == 1)
        animations_ = clock_.after(animations, this, [this] { settle(); });
    // A second frame so soon: it is animating, and a moment without drawing may fall between two of
    // its frames.
    if (frames_ == 1 || settled_)
        waitQuiet(Time::zero());
    else
        quiet_.reset();
}

void FrontRedrawWait::settle()
{
    settled_ = true;
    // Its frame under way may still show an animation's last moment, and the next comes soon if so.
    if (frames_ > 1)
        waitQuiet(clock_.monotonic() - lastFrame_);
}

void FrontRedrawWait::waitQuiet(Time idle)
{
    const Time wait = std::max<Time>(quiet, 2 * frame_) - idle;
    quiet_ = clock_.after(std::max(wait, Time::zero()), this, [this] { finish(); });
    quietBegins();
}

void FrontRedrawWait::finish()
{
    keysLimit_.reset();
    redrawLimit_.reset();
    animations_.reset();
    quiet_.reset();
    watch_.reset();
    if (std::function<void()> ready = std::move(ready_))
        ready();
}

} // namespace shell
