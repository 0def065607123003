/*
 * Delivers a result to its completion through one queued post; failQueued() wraps its error as a
 * failed result and takes the same path.
 */
#pragma once

#include "capture/CaptureError.h"
#include "platform/Task.h"

#include <QObject>

#include <utility>

namespace capture {

// Answers queued on the context's thread, never inside the caller.
template <class T>
void answerQueued(QObject* context, CaptureCompletion<T> done, CaptureResult<T> result)
{
    // Mutable, so that the result can be moved into the completion instead of copied.
    platform::postQueued(context,
                         [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

template <class T>
void failQueued(QObject* context, CaptureCompletion<T> done, CaptureError error)
{
    answerQueued(context, std::move(done), CaptureResult<T>(platform::unexpected(std::move(error))));
}

} // namespace capture
