#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Shared cancellation flag of one piece of work. Copies observe the same flag.
class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return flag_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The cancellation error of work that was stopped.
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};

// Handle to work started with runOffMain(). Dropping the handle does not cancel; cancel() does.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(CancelToken token) : token_(std::move(token)), valid_(true) {}
    void cancel() const
    {
        if (valid_)
            token_.cancel();
    }
    bool isCancelled() const { return valid_ && token_.isCancelled(); }
    bool isValid() const { return valid_; }
    const CancelToken& token() const { return token_; }

private:
    CancelToken token_;
    bool valid_ = false;
};

// Posts fn to run later on context's thread, never inside the caller, and only if context still exists.
inline void postQueued(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// Runs work(token) on pool, then done(result) queued on the main thread, where context lives. done
// runs only if context still exists and the task was not cancelled; it is the caller's job to re-check its own state
// (versions and the like) before acting on the result.
template <class Work, class Done>
TaskHandle runOffMain(QObject* context, Work work, Done done, QThreadPool* pool = QThreadPool::globalInstance())
{
    CancelToken token;
    QPointer<QObject> guard(context);
    pool->start([token, guard, work = std::move(work), done = std::move(done)]() mutable {
        using R = std::invoke_result_t<Work&, const CancelToken&>;
        auto result = std::make_shared<R>(work(token));
        if (token.isCancelled() || guard.isNull())
            return;
        // Posted through the application object: the context may be destroyed on its own thread
        // at any moment, so this thread never hands it to Qt.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [token, guard, done = std::move(done), result]() mutable {
                if (!guard || token.isCancelled())
                    return;
                done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
    return TaskHandle(token);
}

} // namespace platform
