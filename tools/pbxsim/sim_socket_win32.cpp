// The simulator's sockets on Windows (Winsock, WSAPoll) and its stop on Ctrl+C
// or the console's close.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "platform/text_win32.h"
#include "sim_socket.h"

namespace pbx::sim {

namespace {

// The longest single wait: a stop is seen within this time.
constexpr int kStopCheckMs = 50;

// Set on the console handler's thread and read by the serving loop, hence atomic. Nothing sets it
// back to false, so a stop is final.
std::atomic<bool> Stopping{false};

// Windows calls this on a thread of its own, so it only raises the flag and leaves sockets and
// engine to the serving loop.
BOOL WINAPI OnConsoleEvent(DWORD) {
    Stopping.store(true);
    return TRUE;  // handled: the serving loop ends and the state is saved
}

std::string SocketErrorText() { return ErrnoTextWin32(ErrnoFromWsa(::WSAGetLastError())); }

}  // namespace

// Must run before ListenOn: Winsock calls fail until WSAStartup has succeeded.
void InstallStopHandlers() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock cannot be started");
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return Stopping.load(); }

// There is no descriptor to wait on here; WaitReadable looks at Stopping between its short waits
// instead.
int StopFd() { return -1; }

TSocket ListenOn(const std::string& host, int port, int& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw std::runtime_error("cannot listen on " + host + ": " + gai_strerrorA(rc));
    const SOCKET s = ::WSASocketW(found->ai_family, found->ai_socktype, found->ai_protocol, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        ::freeaddrinfo(found);
        throw std::runtime_error("socket: " + SocketErrorText());
    }
    // Windows lets a second program bind a port in use unless told not to.
    BOOL one = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    if (::bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 || ::listen(s, 4) != 0) {
        // The text is taken before the cleanup, whose calls may overwrite the last error.
        const std::string reason = SocketErrorText();
        ::freeaddrinfo(found);
        ::closesocket(s);
        throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + reason);
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    // With port 0 the system chose the port, so the real one is read back from the socket, in
    // network byte order: bytes 13 88 hex give 5000.
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return s;
}

TSocket AcceptOn(TSocket listener) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return NoSocket;
    BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // A PC that stops reading makes a blocked send fail after 5 s; SendAll then returns false and
    // Flush closes the session.
    const DWORD sendLimitMs = 5000;
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimitMs), sizeof sendLimitMs);
    return s;
}

// A negative timeout waits until input or a stop; 0 polls once. On a timeout the result has no
// flag set.
TReadable WaitReadable(TSocket listener, TSocket session, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    TReadable r;
    for (;;) {
        if (Stopping.load()) {
            r.Stop = true;
            return r;
        }
        // Waits in short steps: a console event cannot wake WSAPoll.
        int step = kStopCheckMs;
        if (timeoutMs >= 0) {
            // With a timeout of 120 ms the steps are 50, 50 and about 20. A rest below 1 ms is cut
            // to 0, so the last turns poll without waiting until the end has passed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left < step) step = left > 0 ? static_cast<int>(left) : 0;
        }
        WSAPOLLFD fds[2] = {{static_cast<SOCKET>(listener), POLLRDNORM, 0}, {static_cast<SOCKET>(session), POLLRDNORM, 0}};
        const ULONG count = session != NoSocket ? 2 : 1;
        const int ready = ::WSAPoll(fds, count, step);
        if (ready < 0) throw std::runtime_error("poll: " + SocketErrorText());
        if (ready > 0) {
            r.Listener = (fds[0].revents & POLLRDNORM) != 0;
            // Any event counts for the session, a hang-up or error too, so that ReadSession runs
            // and finds the end through recv.
            r.Session = count == 2 && fds[1].revents != 0;
            return r;
        }
        if (timeoutMs >= 0 && Clock::now() >= end) return r;
    }
}

// Also true on a hang-up or error; the read that follows then reports it.
bool HasInput(TSocket s) {
    WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, 0) > 0;
}

long ReceiveSome(TSocket s, char* buffer, std::size_t size) {
    const int n = ::recv(static_cast<SOCKET>(s), buffer, static_cast<int>(size), 0);
    // -2 means nothing to read yet and the session stays; -1 is an error and 0 the PC's orderly
    // close, and both end it.
    if (n < 0) return ::WSAGetLastError() == WSAEWOULDBLOCK ? -2 : -1;
    return n;
}

bool SendAll(TSocket s, const ByteString& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One send may take only a part: if 600 of 1000 bytes go, the next starts at 600 with 400
        // left.
        const int n = ::send(static_cast<SOCKET>(s), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void CloseSocket(TSocket s) {
    // Lets the destructor of TTcpFront close sockets that were never opened.
    if (s == NoSocket) return;
    ::shutdown(static_cast<SOCKET>(s), SD_BOTH);
    ::closesocket(static_cast<SOCKET>(s));
}

}  // namespace pbx::sim
