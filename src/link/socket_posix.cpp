/*
 * Makes, reads, writes and closes a TCP connection with POSIX calls, and lets another thread break
 * off its waits through a pipe. Connect takes its addresses from ResolveHost and stores a
 * descriptor in Fd only once a connection stands; WaitReadable, Receive and Send then work on
 * that. Connect and WaitReadable both block in PollWith, which watches the socket and the wake
 * pipe together. Receive does not block, so a caller waits with WaitReadable first.
 */
#include "link/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace pbx {

TWakeChannel::TWakeChannel() {
    if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        CreateError = errno ? errno : EMFILE;
        // With both ends at -1, Ok reports false, and Signal and the destructor leave the
        // descriptors alone.
        Fds[0] = Fds[1] = -1;
    }
}

TWakeChannel::~TWakeChannel() {
    if (Fds[0] >= 0) ::close(Fds[0]);
    if (Fds[1] >= 0) ::close(Fds[1]);
}

bool TWakeChannel::Ok() const { return Fds[0] >= 0; }

bool TWakeChannel::Signalled() const {
    // A zero time-out makes this a mere look; the byte stays in the pipe.
    pollfd woken{Fds[0], POLLIN, 0};
    return Fds[0] >= 0 && ::poll(&woken, 1, 0) > 0;
}

void TWakeChannel::Signal() {
    // The pipe stays readable until closed: one byte wakes every later wait too.
    const char b = 1;
    if (Fds[1] >= 0) (void)!::write(Fds[1], &b, 1);
}

TTcpSocket::~TTcpSocket() { Close(); }

bool TTcpSocket::IsOpen() const { return Fd >= 0; }

void TTcpSocket::Close() {
    if (Fd >= 0) ::close(Fd);
    // Forgetting the number keeps a second Close, such as the destructor's, from closing a
    // descriptor the system has since given to something else.
    Fd = -1;
}

namespace {

// Waits for the events on fd or the wake channel; -1 on poll error.
int PollWith(int fd, short events, const TWakeChannel& wake, short& revents) {
    pollfd fds[2] = {{fd, events, 0}, {wake.ReadFd(), POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, wake.ReadFd() >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // The wake is looked at first, so it wins when both are ready; revents is then left unset.
        if (wake.ReadFd() >= 0 && (fds[1].revents & POLLIN)) return 0;
        revents = fds[0].revents;
        return 1;
    }
}

}  // namespace

int TTcpSocket::Connect(const std::string& host, const std::string& port, const TWakeChannel& wake) {
    Close();
    addrinfo* list = nullptr;
    if (const int rc = ResolveHost(host, port, wake, list); rc != 0) return rc;
    // Stands only if the list is empty; otherwise the last address's failure is returned.
    int error = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // Non-blocking, so that connect returns with EINPROGRESS and the wait can be woken.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            short revents = 0;
            const int w = PollWith(fd, POLLOUT, wake, revents);
            if (w <= 0) {
                ::close(fd);
                ::freeaddrinfo(list);
                return w == 0 ? ECANCELED : errno;
            }
            // POLLOUT only says that the attempt has ended; SO_ERROR says how. A refusal gives r =
            // -1 and errno = ECONNREFUSED, which the common failure path below picks up.
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            r = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (r == 0) {
            // Back to blocking: sends wait (up to their time-out), receives follow a poll.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Fd = fd;
            ::freeaddrinfo(list);
            return 0;
        }
        error = errno;
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return error;
}

TTcpSocket::WaitResult TTcpSocket::WaitReadable(const TWakeChannel& wake) {
    if (Fd < 0) return wrError;
    short revents = 0;
    const int w = PollWith(Fd, POLLIN, wake, revents);
    if (w < 0) return wrError;
    if (w == 0) return wrWoken;
    return wrData;  // readable, closed by the peer or in error: Receive tells which
}

int TTcpSocket::Receive(ByteString& data) {
    data.clear();
    if (Fd < 0) return EBADF;
    char buffer[4096];
    for (;;) {
        // The socket itself is blocking after Connect, hence the flag on each call.
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            data.assign(buffer, static_cast<std::size_t>(n));
            return 0;
        }
        if (n == 0) return ECONNRESET;
        if (errno == EINTR) continue;
        // Nothing waiting counts as success with data left empty.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return errno;
    }
}

int TTcpSocket::Send(const ByteString& data, int timeoutMs) {
    if (Fd < 0) return EBADF;
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    // 2500 ms becomes 2 s and 500000 µs. The limit holds for each send call, not for the whole
    // loop.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE. A call may take only
        // part of the bytes, so the loop goes on from sent.
        const ssize_t n = ::send(Fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        sent += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace pbx
