#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// Peers of a local socket (a path, or an abstract name that begins with a NUL byte) that connect,
// send one byte and hold on until they are dropped, then connect again at once: each on a thread of
// its own, from construction until the object goes.
class ReconnectingPeers {
public:
    ReconnectingPeers(const QByteArray& address, int count);
    ~ReconnectingPeers();
    ReconnectingPeers(const ReconnectingPeers&) = delete;
    ReconnectingPeers& operator=(const ReconnectingPeers&) = delete;

    // Connections made so far.
    int connects() const { return connects_; }

private:
    void run();

    QByteArray address_;
    std::atomic<bool> done_{false};
    std::atomic<int> connects_{0};
    std::vector<std::thread> threads_;
};

} // namespace testsupport
