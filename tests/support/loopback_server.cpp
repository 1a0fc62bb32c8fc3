/*
 * Serves a single TCP connection on the loopback interface from a background thread, and offers
 * blocking reads and writes that carry on after partial transfers. The socket is bound and
 * listening before the thread starts, so a client may connect as soon as the constructor returns.
 * The destructor uses the Accepted flag to tell a connection still waiting from one already taken.
 */
#include "support/loopback_server.h"

#include <poll.h>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace pbx::test {

namespace {
int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}
}  // namespace

TLoopbackServer::TLoopbackServer(Handler handler) {
    ListenFd = ListenOnLoopback(PortNumber);
    ::listen(ListenFd, 1);
    Thread = std::thread([this, handler] {
        const int fd = ::accept(ListenFd, nullptr, nullptr);
        // Set even when accept fails, so the destructor does not wait for a connection that cannot
        // come.
        Accepted = true;
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        handler(fd);
        ::close(fd);
    });
}

TLoopbackServer::~TLoopbackServer() {
    // A connection already queued is served before the server goes, however
    // late the server thread got to its accept on a busy machine.
    pollfd queued{ListenFd, POLLIN, 0};
    // Waits at most five seconds (500 steps of 10 ms), and only if a connection is queued.
    if (!Accepted && ::poll(&queued, 1, 0) > 0)
        for (int i = 0; i < 500 && !Accepted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Wakes an accept that never got its connection.
    ::shutdown(ListenFd, SHUT_RDWR);
    // Joined before the listening descriptor is closed, because the thread may still be using it.
    Thread.join();
    ::close(ListenFd);
}

int TLoopbackServer::UnusedPort() {
    int port = 0;
    const int fd = ListenOnLoopback(port);
    ::close(fd);  // bound but never listened on, then released: connects are refused
    return port;
}

bool ReadExactly(int fd, std::size_t n, ByteString& out) {
    out.assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        // Zero means the peer closed; out then keeps its full length, with zeros after the bytes
        // received.
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool ReadPrefixed(int fd, ByteString& unit) {
    ByteString prefix;
    if (!ReadExactly(fd, 2, prefix)) return false;
    // The length is high byte first and does not count itself: 01 2C announces 300 bytes.
    return ReadExactly(fd, static_cast<std::size_t>(ByteAt(prefix, 0)) << 8 | ByteAt(prefix, 1), unit);
}

bool WriteAll(int fd, const ByteString& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test program.
        const ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace pbx::test
