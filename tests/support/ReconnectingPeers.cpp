/*
 * Keeps threads connecting to one local socket, each looping through connect, send, wait and close
 * until the destructor sets the shared flag and joins them. A failed connect is retried without a
 * pause.
 */
#include "support/ReconnectingPeers.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

ReconnectingPeers::ReconnectingPeers(const QByteArray& address, int count) : address_(address)
{
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this] { run(); });
}

ReconnectingPeers::~ReconnectingPeers()
{
    done_ = true;
    for (std::thread& thread : threads_)
        thread.join();
}

void ReconnectingPeers::run()
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path, address_.constData(), size_t(address_.size()));
    // With the path at offset 2, "/tmp/s" gives 2 + 6 + 1 = 9, its terminator counted; an abstract
    // name of 3 bytes gives 5, since a further NUL would become part of the name.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address_.size())
                                       + (address_.startsWith('\0') ? 0 : 1));
    while (!done_) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Waits for the drop a little at a time, to see when the peers are to end.
        const timeval wait{0, 200 * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0) {
            ++connects_;
            (void)::send(fd, "Q", 1, MSG_NOSIGNAL);
            char answer[16];
            // Only a timeout or a signal keeps the wait going; end of stream, data or another
            // error ends it.
            while (!done_ && ::recv(fd, answer, sizeof answer, 0) < 0 && (errno == EAGAIN || errno == EINTR)) {
            }
        }
        ::close(fd);
    }
}

} // namespace testsupport
