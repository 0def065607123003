#pragma once

#include "platform/Trace.h"

#include <memory>

namespace capture {

// A capture's interval is held by the continuations of its work and ended by whichever runs last.
using SharedInterval = std::shared_ptr<platform::Trace::Interval>;

inline SharedInterval beginCaptureInterval(platform::Trace& trace, const char* name)
{
    return std::make_shared<platform::Trace::Interval>(trace, platform::Trace::Category::Capture, name);
}

inline void captureEvent(platform::Trace& trace, const char* name)
{
    trace.event(platform::Trace::Category::Capture, name);
}

} // namespace capture
