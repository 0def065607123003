#include "shell/FrontRedrawWait.h"

#include "platform/Clock.h"
#include "platform/GlobalHotKeys.h"
#include "prefs/HotKeys.h"

#include <QPointer>

namespace shell {

FrontRedrawWait::FrontRedrawWait(prefs::HotKeys& keys, platform::Clock& clock, std::function<void()> ready,
                                 QObject* parent)
    : QObject(parent), clock_(clock), ready_(std::move(ready))
{
    // The watch is ours: once it ends, neither of its calls comes.
    watch_ = keys.watchFocusedWindow([this] { drew(); }, [this] { caughtUp(); });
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
    caughtUp_ = true;
    // What it drew until now may show it unfocused: its quiet begins with its next drawing.
    if (!drewBefore_)
        quiet_ = clock_.after(quiet, this, [this] { finish(); });
}

void FrontRedrawWait::drew()
{
    if (!caughtUp_) {
        drewBefore_ = true;
        return;
    }
    quiet_ = clock_.after(quiet, this, [this] { finish(); });
}

void FrontRedrawWait::finish()
{
    keysLimit_.reset();
    redrawLimit_.reset();
    quiet_.reset();
    watch_.reset();
    if (std::function<void()> ready = std::move(ready_))
        ready();
}

} // namespace shell
