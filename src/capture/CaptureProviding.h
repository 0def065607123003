#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"

#include <vector>

namespace capture {

// What the capture session needs of the capture engine. Each asynchronous operation takes the
// asking task's cancel token: once it is cancelled, the operation ends at its next check with
// `Cancelled`. Completions run exactly once, queued on the main thread, never inside the call.
class CaptureProviding {
public:
    virtual ~CaptureProviding() = default;

    virtual void listSources(const platform::CancelToken& token, CaptureCompletion<std::vector<CaptureSource>> done) = 0;
    virtual std::vector<CaptureSource> orderSources(const std::vector<CaptureSource>& fresh,
                                                    const std::vector<CaptureSource>& shown) const = 0;
    virtual void refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                               CaptureCompletion<CaptureSource> done) = 0;
    virtual void captureSource(const CaptureSource& source, const platform::CancelToken& token,
                               CaptureCompletion<CapturedFrame> done) = 0;
};

} // namespace capture
