#pragma once

#include "capture/CaptureFailure.h"
#include "platform/Expected.h"
#include "platform/Screen.h"
#include "platform/Task.h"

#include <functional>
#include <variant>

namespace capture {

// Why a capture or a listing did not give a result: our own failure, the window system's error, or
// cancellation of the asking task.
struct CaptureError {
    std::variant<CaptureFailure, platform::ScreenError, platform::Cancelled> value;

    CaptureError(CaptureFailure f) : value(f) {}
    CaptureError(platform::ScreenError e) : value(std::move(e)) {}
    CaptureError(platform::Cancelled c) : value(c) {}

    bool isCancelled() const { return std::holds_alternative<platform::Cancelled>(value); }
    bool isUserDeclined() const
    {
        auto* e = std::get_if<platform::ScreenError>(&value);
        return e && e->isUserDeclined();
    }
    bool is(CaptureFailure f) const
    {
        auto* own = std::get_if<CaptureFailure>(&value);
        return own && *own == f;
    }
    QString description() const
    {
        if (auto* own = std::get_if<CaptureFailure>(&value))
            return capture::description(*own);
        if (auto* e = std::get_if<platform::ScreenError>(&value))
            return e->description();
        return QStringLiteral("The operation was cancelled.");
    }
    bool operator==(const CaptureError&) const = default;
};

template <class T>
using CaptureResult = platform::Expected<T, CaptureError>;
// Completions of the engine's asynchronous operations run exactly once, queued on the main thread.
template <class T>
using CaptureCompletion = std::function<void(CaptureResult<T>)>;

} // namespace capture
