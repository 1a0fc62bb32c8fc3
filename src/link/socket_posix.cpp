#include "link/socket_posix.h"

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
        Fds[0] = Fds[1] = -1;
    }
}

TWakeChannel::~TWakeChannel() {
    if (Fds[0] >= 0) ::close(Fds[0]);
    if (Fds[1] >= 0) ::close(Fds[1]);
}

void TWakeChannel::Signal() {
    // The pipe stays readable until closed: one byte wakes every later wait too.
    const char b = 1;
    if (Fds[1] >= 0) (void)!::write(Fds[1], &b, 1);
}

TTcpSocket::~TTcpSocket() { Close(); }

void TTcpSocket::Close() {
    if (Fd >= 0) ::close(Fd);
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
        if (wake.ReadFd() >= 0 && (fds[1].revents & POLLIN)) return 0;
        revents = fds[0].revents;
        return 1;
    }
}

std::atomic<HostResolver> gResolver{nullptr};

// One name lookup on its own thread. The connecting thread may stop waiting
// for it (a Close); the lookup then finishes alone and frees what it used.
struct TLookup {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    int Result = 0;
    int SavedErrno = 0;
    addrinfo* List = nullptr;
    bool Abandoned = false;
};

// The resolver's result as Connect reports it: 0, an errno, or -EAI_ code.
int ResolverError(int rc, int savedErrno) {
    if (rc == EAI_SYSTEM) return savedErrno ? savedErrno : EHOSTUNREACH;
    return rc < 0 ? rc : -rc;
}

// Resolves host and port: at once for a numeric address, else on a helper
// thread while watching the wake channel. 0 with list set, ECANCELED when
// woken, or the resolver's error.
int Resolve(const std::string& host, const std::string& port, const TWakeChannel& wake, addrinfo*& list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) == 0) return 0;
    list = nullptr;
    hints.ai_flags = AI_NUMERICSERV;
    auto lookup = std::make_shared<TLookup>();
    HostResolver resolver = gResolver.load();
    if (resolver == nullptr) resolver = ::getaddrinfo;
    try {
        std::thread([lookup, resolver, host, port, hints] {
            addrinfo* found = nullptr;
            errno = 0;
            const int rc = resolver(host.c_str(), port.c_str(), &hints, &found);
            const int e = errno;
            std::lock_guard<std::mutex> lock(lookup->Mutex);
            if (lookup->Abandoned) {
                if (rc == 0 && found) ::freeaddrinfo(found);
                return;
            }
            lookup->Finished = true;
            lookup->Result = rc;
            lookup->SavedErrno = e;
            lookup->List = rc == 0 ? found : nullptr;
            lookup->Done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    std::unique_lock<std::mutex> lock(lookup->Mutex);
    for (;;) {
        // Short steps on the lookup, checking the wake channel between them.
        if (lookup->Done.wait_for(lock, std::chrono::milliseconds(20), [&] { return lookup->Finished; })) break;
        pollfd woken{wake.ReadFd(), POLLIN, 0};
        if (wake.ReadFd() >= 0 && ::poll(&woken, 1, 0) > 0) {
            lookup->Abandoned = true;
            return ECANCELED;
        }
    }
    if (lookup->Result != 0) return ResolverError(lookup->Result, lookup->SavedErrno);
    list = lookup->List;
    return 0;
}

}  // namespace

void SetHostResolver(HostResolver resolver) { gResolver.store(resolver); }

int TTcpSocket::Connect(const std::string& host, const std::string& port, const TWakeChannel& wake) {
    Close();
    addrinfo* list = nullptr;
    if (const int rc = Resolve(host, port, wake, list); rc != 0) return rc;
    int error = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next) {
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
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            data.assign(buffer, static_cast<std::size_t>(n));
            return 0;
        }
        if (n == 0) return ECONNRESET;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return errno;
    }
}

int TTcpSocket::Send(const ByteString& data, int timeoutMs) {
    if (Fd < 0) return EBADF;
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(Fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        sent += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace pbx
