#include "tcp_front.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace pbx::sim {

TTcpFront::TTcpFront(TPbxEngine& engine, int latencyMs, bool verbose, long lineBps)
    : Engine(engine), Latency(latencyMs), Verbose(verbose), ToPc(lineBps), Arriving(lineBps) {}

TTcpFront::~TTcpFront() {
    if (SessionFd >= 0) ::close(SessionFd);
    if (ListenFd >= 0) ::close(ListenFd);
}

int TTcpFront::Listen(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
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
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
        const std::string reason = std::strerror(errno);
        ::freeaddrinfo(found);
        ::close(fd);
        throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + reason);
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    ListenFd = fd;
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void TTcpFront::SendReply(const ByteString& bytes) {
    // On a paced line the PC has the reply when its last byte is through.
    Queue.push_back({ToPc.Through(TClock::now() + Latency, bytes.size()), bytes, false});
}

int TTcpFront::PollTimeoutMs() const {
    if (Queue.empty() && Arriving.Empty()) return -1;
    TClock::time_point due = TClock::time_point::max();
    if (!Queue.empty()) due = Queue.front().Due;
    if (!Arriving.Empty()) due = std::min(due, Arriving.NextDue());
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - TClock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
}

void TTcpFront::Run(int stopFd) {
    for (;;) {
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {ListenFd, POLLIN, 0}, {SessionFd, POLLIN, 0}};
        const nfds_t count = SessionFd >= 0 && !Closing ? 3 : 2;
        const int ready = ::poll(fds, count, PollTimeoutMs());
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (ready > 0) {
            if (fds[0].revents != 0) return;
            // The session's own input first: a PC that logged out and
            // connects again at once must find the session ended.
            if (count == 3 && fds[2].revents != 0) ReadSession();
            if (fds[1].revents & POLLIN) Accept();
        }
        Flush();
    }
}

void TTcpFront::Accept() {
    const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (SessionFd >= 0 && Engine.LoggedIn() && !Closing) {
        // What the session sent before this connection came (its log-out or
        // its end) decides whether it still holds the PBX.
        // (On a paced line that is also its end, read up to the close.)
        for (int reads = 0; SessionFd >= 0 && reads < 64; ++reads) {
            pollfd session{SessionFd, POLLIN, 0};
            if (::poll(&session, 1, 0) <= 0) break;
            ReadSession();
        }
    }
    if (SessionFd >= 0 && Engine.LoggedIn() && !Closing) {
        // One programming session at a time.
        std::cerr << "pbxsim: a second connection was refused while a session is logged in" << std::endl;
        ::close(fd);
        return;
    }
    if (SessionFd >= 0) CloseSession("replaced by a new connection");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A PC that stops reading must not stall the simulator for good.
    const timeval sendLimit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    SessionFd = fd;
    if (Verbose) std::cerr << "pbxsim: connection accepted" << std::endl;
}

void TTcpFront::ReadSession() {
    char buffer[65536];
    const ssize_t n = ::recv(SessionFd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        CloseSession(n == 0 ? "closed by the PC" : "receive error");
        return;
    }
    const ByteString bytes(buffer, static_cast<std::size_t>(n));
    if (Arriving.Limited()) {
        // The engine sees the bytes when they would have crossed the line.
        Arriving.Add(TClock::now(), bytes);
        return;
    }
    TakePc(bytes);
}

void TTcpFront::TakePc(const ByteString& bytes) {
    Engine.Receive(bytes);
    if (Engine.CloseRequested()) {
        Closing = true;
        Queue.push_back({TClock::now() + Latency, {}, true});
    }
}

void TTcpFront::Flush() {
    ByteString bytes;
    while (!Closing && SessionFd >= 0 && Arriving.TakeDue(TClock::now(), bytes)) TakePc(bytes);
    while (!Queue.empty() && Queue.front().Due <= TClock::now()) {
        TQueued item = std::move(Queue.front());
        Queue.pop_front();
        if (SessionFd < 0) continue;
        if (item.Close) {
            CloseSession("dropped by a fault");
            continue;
        }
        std::size_t sent = 0;
        while (sent < item.Bytes.size()) {
            const ssize_t n = ::send(SessionFd, item.Bytes.data() + sent, item.Bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                CloseSession("send error");
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
    }
}

void TTcpFront::CloseSession(const char* why) {
    if (SessionFd < 0) return;
    ::shutdown(SessionFd, SHUT_RDWR);
    ::close(SessionFd);
    SessionFd = -1;
    Closing = false;
    // Replies and bytes still queued belonged to the old session.
    Queue.clear();
    Arriving.Clear();
    Engine.ConnectionClosed();
    if (Verbose) std::cerr << "pbxsim: connection " << why << std::endl;
}

}  // namespace pbx::sim
