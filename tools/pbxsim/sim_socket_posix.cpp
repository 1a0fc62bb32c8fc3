/*
 * Turns a stop signal into a readable pipe end, so that one poll can wait for it together with the
 * listener and the session. InstallStopHandlers must run before the first wait, as poll ignores
 * the stop slot while there is no pipe. Failures on a connection are reported by return value,
 * while a failure to listen or to wait throws.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim_socket.h"

namespace pbx::sim {

namespace {

int StopPipe[2] = {-1, -1};
std::atomic<bool> Stopping{false};

void OnSignal(int) {
    // The flag is set before the byte is written, so whoever the pipe wakes finds StopRequested
    // true. Both steps are allowed in a signal handler. The byte is not read back here, so the
    // pipe stays readable for later waits.
    Stopping.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(StopPipe[1], &byte, 1);
}

}  // namespace

void InstallStopHandlers() {
    if (::pipe2(StopPipe, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // Without SA_RESTART a signal interrupts poll with EINTR, which WaitReadable takes as an empty
    // result.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return Stopping.load(); }

int StopFd() { return StopPipe[0]; }

TSocket ListenOn(const std::string& host, int port, int& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only numeric addresses are accepted, so no name lookup can delay the start.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error("cannot listen on " + host + ": " + ::gai_strerror(rc));
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        ::freeaddrinfo(found);
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    // Allows a restart on the same port while old connections are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
        // Copied first, since the clean-up calls may change errno.
        const std::string reason = std::strerror(errno);
        ::freeaddrinfo(found);
        ::close(fd);
        throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + reason);
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

TSocket AcceptOn(TSocket listener) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return NoSocket;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // When the limit runs out send fails with EAGAIN, which SendAll reports as false.
    const timeval sendLimit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    return fd;
}

TReadable WaitReadable(TSocket listener, TSocket session, int timeoutMs) {
    pollfd fds[3] = {{StopPipe[0], POLLIN, 0}, {listener, POLLIN, 0}, {session, POLLIN, 0}};
    const nfds_t count = session != NoSocket ? 3 : 2;
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    TReadable r;
    // A timeout and an interrupted wait look alike to the caller: no flag is set.
    if (ready <= 0) return r;
    r.Stop = fds[0].revents != 0;
    r.Listener = (fds[1].revents & POLLIN) != 0;
    // Any event counts, as a hang-up or error can come without POLLIN; the next ReceiveSome tells
    // which it was.
    r.Session = count == 3 && fds[2].revents != 0;
    return r;
}

bool HasInput(TSocket s) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

long ReceiveSome(TSocket s, char* buffer, std::size_t size) {
    const ssize_t n = ::recv(s, buffer, size, 0);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? -2 : -1;
    return static_cast<long>(n);
}

bool SendAll(TSocket s, const ByteString& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL
        // turns a closed peer into an error instead of SIGPIPE.
        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void CloseSocket(TSocket s) {
    if (s == NoSocket) return;
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
}

}  // namespace pbx::sim
