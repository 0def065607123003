#pragma once

// Shared segments that large pictures are read into and then handed out as the QImage's own memory:
// no copy, and a segment dropped with its image comes back here with its pages already in place, until
// the program rests (SpareMemory).

#include "platform/SpareMemory.h"

#include <QImage>

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::x11 {

class ShmPool {
public:
    struct Buffer {
        uint32_t segment = 0;
        void* address = nullptr;
        size_t size = 0;
    };

    explicit ShmPool(xcb_connection_t* c) : c_(c) {}

    static std::shared_ptr<ShmPool> make(xcb_connection_t* c, SpareMemory* spare);

    std::optional<Buffer> take(size_t bytes);

    // `count` free segments of the size last taken, their pages in place: a fresh mapping's first
    // writes cost several times the copy into it, on these machines mostly outside the process.
    void prepare(int count);

    void give(const Buffer& b);

    // The segments not in use, after a rest.
    void dropSpare();

    // The connection's owner is going: later returns are only unmapped here.
    void close();

    // A QImage over the buffer that gives it back when the last copy of the image goes.
    static QImage adopt(const std::shared_ptr<ShmPool>& pool, const Buffer& b, QSize size, QImage::Format format);

private:
    static constexpr size_t maxKept = 4;
    struct Holder {
        std::weak_ptr<ShmPool> pool;
        Buffer buffer;
    };

    void release(const Buffer& b);

    // Every kept segment, under mutex_.
    void releaseFree();

    // The smallest kept segment that holds `bytes`, or a new one.
    std::optional<Buffer> takeOrMake(size_t bytes);
    std::optional<Buffer> make(size_t bytes);

    xcb_connection_t* c_;
    std::shared_ptr<SpareMemory::Keeper> keeper_;
    std::mutex preparing_; // held while a segment is made ready, before mutex_
    std::mutex mutex_;
    std::vector<Buffer> free_;
    size_t lastTaken_ = 0;
    bool closed_ = false;
};

} // namespace platform::x11
