/*
 * Keeps System V shared memory segments attached both here and in the X server, and lends them out
 * as the memory of QImages. A buffer leaves through take(), is wrapped by adopt() and comes back
 * through give() when the image's cleanup runs. prepare() fills the free list ahead of need with
 * the size last asked for. Where both locks are needed, preparing_ is taken before mutex_, which
 * guards the free list, lastTaken_ and closed_.
 */
#include "platform/x11/ShmPool.h"

#include "platform/FreeBlocks.h"
#include "platform/x11/XConnection.h"

#include <xcb/shm.h>

#include <algorithm>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

std::shared_ptr<ShmPool> ShmPool::make(xcb_connection_t* c, SpareMemory* spare)
{
    auto pool = std::make_shared<ShmPool>(c);
    // The pool holds the keeper, so the callback points back only weakly and does nothing once the
    // pool is gone.
    if (spare)
        pool->keeper_ = spare->keeper([weak = std::weak_ptr<ShmPool>(pool)] {
            if (auto p = weak.lock())
                p->dropSpare();
        });
    return pool;
}

std::optional<ShmPool::Buffer> ShmPool::take(size_t bytes)
{
    if (keeper_)
        keeper_->used();
    // Waits while prepare() makes a segment, which is then in the free list to be taken.
    std::lock_guard preparing(preparing_);
    return takeOrMake(bytes);
}

void ShmPool::prepare(int count)
{
    // One at a time, so that a picture asked for meanwhile waits for one segment at most; no more are
    // made than asked for, whether pictures take them meanwhile or not.
    const int wanted = std::min(count, int(maxKept));
    for (int made = 0; made < wanted; ++made) {
        std::lock_guard preparing(preparing_);
        size_t bytes = 0;
        {
            std::lock_guard lock(mutex_);
            bytes = lastTaken_;
            const auto fitting = std::count_if(free_.begin(), free_.end(),
                                               [&](const Buffer& b) { return b.size >= bytes; });
            // With a count of 3 and one kept segment large enough, two are made and the third pass
            // returns.
            if (closed_ || bytes == 0 || int(fitting) >= wanted)
                return;
        }
        if (keeper_)
            keeper_->used();
        // Made apart from the kept ones: takeOrMake would hand a kept one out again.
        std::optional<Buffer> b = make(bytes);
        if (!b)
            return;
        // One write per page brings it in; volatile keeps the compiler from dropping the writes.
        auto* bytesOf = static_cast<volatile uchar*>(b->address);
        for (size_t at = 0; at < b->size; at += 4096)
            bytesOf[at] = 0;
        give(*b);
    }
}

void ShmPool::give(const Buffer& b)
{
    if (keeper_)
        keeper_->used();
    std::lock_guard lock(mutex_);
    if (closed_) {
        release(b);
        return;
    }
    free_.push_back(b);
    // Full, the smallest goes: the larger ones hold the pictures that are slow to read.
    if (free_.size() > maxKept) {
        const auto smallest = std::min_element(free_.begin(), free_.end(),
                                               [](const Buffer& x, const Buffer& y) { return x.size < y.size; });
        release(*smallest);
        free_.erase(smallest);
    }
}

void ShmPool::dropSpare()
{
    std::lock_guard lock(mutex_);
    releaseFree();
    // xcb only queues the detach requests, and in a resting program nothing else may send them
    // soon.
    if (!closed_)
        xcb_flush(c_);
}

void ShmPool::close()
{
    std::lock_guard lock(mutex_);
    // Must come before closed_ is set, since release() tells the server to detach only while it is
    // false.
    releaseFree();
    closed_ = true;
}

QImage ShmPool::adopt(const std::shared_ptr<ShmPool>& pool, const Buffer& b, QSize size, QImage::Format format)
{
    // Rows are width * 4 bytes, so the format needs 32-bit pixels and the buffer at least width *
    // 4 * height bytes.
    auto* holder = new Holder{pool, b};
    return QImage(
        static_cast<uchar*>(b.address), size.width(), size.height(), size.width() * 4, format,
        [](void* info) {
            auto* h = static_cast<Holder*>(info);
            if (auto p = h->pool.lock())
                p->give(h->buffer);
            else
                shmdt(h->buffer.address);
            delete h;
        },
        holder);
}

void ShmPool::release(const Buffer& b)
{
    if (!closed_)
        xcb_shm_detach(c_, b.segment);
    shmdt(b.address);
}

void ShmPool::releaseFree()
{
    for (const Buffer& b : free_)
        release(b);
    free_.clear();
}

std::optional<ShmPool::Buffer> ShmPool::takeOrMake(size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        lastTaken_ = bytes;
        if (auto b = takeSmallestFitting(free_, bytes))
            return b;
    }
    // mutex_ is free by now, so images given back meanwhile do not wait for the server's answer.
    return make(bytes);
}

std::optional<ShmPool::Buffer> ShmPool::make(size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    const uint32_t segment = xcb_generate_id(c_);
    Reply<xcb_generic_error_t> error(xcb_request_check(c_, xcb_shm_attach_checked(c_, segment, uint32_t(id), 0)));
    // Marked for removal at once: it goes when the last user detaches, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return std::nullopt;
    }
    return Buffer{segment, address, bytes};
}

} // namespace platform::x11
