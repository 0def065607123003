/*
 * Carries two kinds of message over a file descriptor, a picture with its scale and a list of
 * rectangles, each opened by its own magic word. The writers send a header and then the raw
 * payload; the readers hold the header against fixed bounds before they allocate or read what it
 * announces. Both directions run through one byte loop, which takes sockets and pipes alike and
 * gives up at the deadline. A failure can leave a message half moved, and nothing here finds the
 * start of the next one.
 */
#include "platform/ocr/TextLinesWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::ocr {

namespace {

// Both ends are one machine: fields are native 32-bit words.
constexpr uint32_t pictureMagic = 0x31544251; // "QBT1"
constexpr uint32_t linesMagic = 0x314c4251;   // "QBL1"
// 16384 x 16384 is exactly this many and passes; 32767 x 32767, which the limit on each side alone
// would admit, does not.
constexpr int64_t mostPixels = int64_t(1) << 28;
constexpr uint32_t mostLines = 1'000'000;

// Moves all of `size` bytes or fails. Sockets are written without SIGPIPE; a pipe is written in
// pieces no larger than it takes at once, so that a ready pipe never blocks past the deadline.
bool move(int fd, char* data, size_t size, bool out, Deadline deadline)
{
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        // Counted in whole milliseconds: less than one left is already too late.
        if (left.count() <= 0)
            return false;
        pollfd p{fd, short(out ? POLLOUT : POLLIN), 0};
        // The cap keeps a far deadline within poll's int; when it runs out first, poll gives 0 and
        // the loop asks the clock again.
        const int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        ssize_t done = out ? ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : ::recv(fd, data, size, MSG_DONTWAIT);
        // On a pipe send and recv fail with ENOTSOCK before moving anything, so the same bytes go
        // through write or read instead.
        if (done < 0 && errno == ENOTSOCK)
            done = out ? ::write(fd, data, std::min<size_t>(size, PIPE_BUF)) : ::read(fd, data, size);
        // EWOULDBLOCK is EAGAIN on Linux.
        if (done < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero from a read is the other end closed with the message still incomplete.
        if (done <= 0)
            return false;
        data += done;
        size -= size_t(done);
    }
    return true;
}

template <class T>
bool send(int fd, const T* data, size_t count, Deadline deadline)
{
    return move(fd, const_cast<char*>(reinterpret_cast<const char*>(data)), count * sizeof(T), true, deadline);
}

template <class T>
bool receive(int fd, T* data, size_t count, Deadline deadline)
{
    return move(fd, reinterpret_cast<char*>(data), count * sizeof(T), false, deadline);
}

} // namespace

bool writePicture(int fd, const QImage& picture, double scale, Deadline deadline)
{
    if (picture.isNull() || !std::isfinite(scale))
        return false;
    // The scale travels in thousandths: 1.25 becomes 1250, and readPicture divides it back.
    const uint32_t header[] = {pictureMagic,
                               uint32_t(picture.format()),
                               uint32_t(picture.width()),
                               uint32_t(picture.height()),
                               uint32_t(picture.bytesPerLine()),
                               uint32_t(int32_t(std::lround(std::clamp(scale, 0.0, 1000.0) * 1000)))};
    return send(fd, header, std::size(header), deadline)
           && send(fd, picture.constBits(), size_t(picture.sizeInBytes()), deadline);
}

std::optional<ScaledPicture> readPicture(int fd, Deadline deadline)
{
    uint32_t header[6];
    if (!receive(fd, header, std::size(header), deadline) || header[0] != pictureMagic)
        return std::nullopt;
    const uint32_t format = header[1], width = header[2], height = header[3], bytesPerLine = header[4];
    if (format == QImage::Format_Invalid || format >= QImage::NImageFormats || width == 0 || height == 0
        || width > 0x7fff || height > 0x7fff || int64_t(width) * height > mostPixels)
        return std::nullopt;
    ScaledPicture read{QImage(int(width), int(height), QImage::Format(format)), header[5] / 1000.0};
    // Rows travel with their padding, so the pixels fit only when this image's rows are as long as
    // the sender's.
    if (read.picture.isNull() || read.picture.bytesPerLine() != bytesPerLine
        || !receive(fd, read.picture.bits(), size_t(read.picture.sizeInBytes()), deadline))
        return std::nullopt;
    return read;
}

bool writeLines(int fd, const QList<QRect>& lines, Deadline deadline)
{
    // Two header words, then four for each line: two lines make 10 words, 40 bytes.
    std::vector<int32_t> words{int32_t(linesMagic), int32_t(lines.size())};
    for (const QRect& line : lines)
        words.insert(words.end(), {line.x(), line.y(), line.width(), line.height()});
    return send(fd, words.data(), words.size(), deadline);
}

std::optional<QList<QRect>> readLines(int fd, Deadline deadline)
{
    uint32_t header[2];
    if (!receive(fd, header, std::size(header), deadline) || header[0] != linesMagic || header[1] > mostLines)
        return std::nullopt;
    // With the count bounded above, this is at most 4,000,000 words, 16 MB.
    std::vector<int32_t> words(size_t(header[1]) * 4);
    if (!receive(fd, words.data(), words.size(), deadline))
        return std::nullopt;
    QList<QRect> lines;
    lines.reserve(qsizetype(header[1]));
    // Rectangles without width or height are dropped, so the list may be shorter than the count
    // announced.
    for (size_t i = 0; i < words.size(); i += 4)
        if (words[i + 2] > 0 && words[i + 3] > 0)
            lines.append(QRect(words[i], words[i + 1], words[i + 2], words[i + 3]));
    return lines;
}

} // namespace platform::ocr
