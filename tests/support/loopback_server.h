#pragma once
// A TCP server on 127.0.0.1 (an ephemeral port) that accepts one connection
// and runs the given handler on it in its own thread; helpers for raw reads
// and writes on the accepted socket.
#include <functional>
#include <string>
#include <atomic>
#include <thread>

#include "link/byte_string.h"

namespace pbx::test {

class TLoopbackServer {
public:
    using Handler = std::function<void(int fd)>;
    explicit TLoopbackServer(Handler handler);
    ~TLoopbackServer();  // waits for the handler
    int Port() const { return PortNumber; }

    // A port on 127.0.0.1 with nobody listening.
    static int UnusedPort();

private:
    int ListenFd = -1;
    int PortNumber = 0;
    std::thread Thread;
    std::atomic<bool> Accepted{false};
};

// Reads exactly n bytes; false at the peer's close or on an error.
bool ReadExactly(int fd, std::size_t n, ByteString& out);
// Reads one TCP/IP-framed unit (2-byte length, then that many bytes).
bool ReadPrefixed(int fd, ByteString& unit);
bool WriteAll(int fd, const ByteString& bytes);

}  // namespace pbx::test
