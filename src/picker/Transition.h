#pragma once

#include "picker/PickerMotion.h"

#include <QEasingCurve>

#include <functional>
#include <utility>

class QObject;

namespace picker {

// One animated value (a rectangle, an opacity): where it stands between the start and the target of
// its motion. A new target starts from where the value stands, so it never jumps.
template <class T>
class Transition {
public:
    Transition(platform::Clock& clock, QObject* context, std::function<void()> frame)
        : motion_(clock, context, std::move(frame))
    {
    }

    T value() const { return between(from_, to_, motion_.progress()); }
    bool running() const { return motion_.running(); }
    // Stands at `v` at once; no frame.
    void jump(const T& v)
    {
        motion_.stop();
        from_ = to_ = v;
    }
    void moveTo(const T& target, Motion::Duration length, QEasingCurve curve = QEasingCurve(QEasingCurve::Linear))
    {
        from_ = value();
        to_ = target;
        motion_.start(length, std::move(curve));
    }
    // At its target at once; no frame.
    void stop() { motion_.stop(); }

private:
    T from_{};
    T to_{};
    Motion motion_;
};

} // namespace picker
