// The TCP/IP link's socket on Windows: Winsock, with the socket's network
// events and the wake-up event waited for together (no pipe needed).
#include "link/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cerrno>

#include "platform/text_win32.h"

namespace pbx {

namespace {

// Winsock is started once for the program and never stopped: sockets may be
// closed by threads that end after main.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int LastSocketError() { return ErrnoFromWsa(::WSAGetLastError()); }

// Waits for the socket's events or the wake channel: 1 events, 0 woken, -1 failed.
int WaitWith(HANDLE events, const TWakeChannel& wake) {
    HANDLE handles[2] = {wake.Event(), events};
    const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0) return 0;
    if (r == WAIT_OBJECT_0 + 1) return 1;
    return -1;
}

}  // namespace

TWakeChannel::TWakeChannel() {
    Handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset: stays signalled
    if (!Handle) CreateError = ErrnoFromWin32(::GetLastError());
}

TWakeChannel::~TWakeChannel() {
    if (Handle) ::CloseHandle(Handle);
}

bool TWakeChannel::Ok() const { return Handle != nullptr; }

bool TWakeChannel::Signalled() const { return Handle && ::WaitForSingleObject(Handle, 0) == WAIT_OBJECT_0; }

void TWakeChannel::Signal() {
    if (Handle) ::SetEvent(Handle);
}

TTcpSocket::~TTcpSocket() { Close(); }

bool TTcpSocket::IsOpen() const { return Fd != INVALID_SOCKET; }

void TTcpSocket::Close() {
    if (Fd != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(Fd));
    if (Events) ::WSACloseEvent(Events);
    Fd = INVALID_SOCKET;
    Events = nullptr;
    PeerClosed = false;
}

int TTcpSocket::Connect(const std::string& host, const std::string& port, const TWakeChannel& wake) {
    Close();
    if (!StartWinsock()) return ENETDOWN;
    addrinfo* list = nullptr;
    if (const int rc = ResolveHost(host, port, wake, list); rc != 0) return rc;
    int error = ECONNREFUSED;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            error = LastSocketError();
            continue;
        }
        WSAEVENT events = ::WSACreateEvent();
        // Event selection makes the socket non-blocking: the connect below returns at once.
        if (events == WSA_INVALID_EVENT || ::WSAEventSelect(s, events, FD_CONNECT) != 0) {
            error = LastSocketError();
            if (events != WSA_INVALID_EVENT) ::WSACloseEvent(events);
            ::closesocket(s);
            continue;
        }
        int r = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
        if (r != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            const int w = WaitWith(events, wake);
            WSANETWORKEVENTS happened{};
            if (w != 1 || ::WSAEnumNetworkEvents(s, events, &happened) != 0) {
                ::WSACloseEvent(events);
                ::closesocket(s);
                ::freeaddrinfo(list);
                return w == 0 ? ECANCELED : EIO;
            }
            r = happened.iErrorCode[FD_CONNECT_BIT] == 0 ? 0 : -1;
            ::WSASetLastError(happened.iErrorCode[FD_CONNECT_BIT]);
        }
        if (r == 0 && ::WSAEventSelect(s, events, FD_READ | FD_CLOSE) == 0) {
            BOOL one = TRUE;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
            Fd = s;
            Events = events;
            ::freeaddrinfo(list);
            return 0;
        }
        error = LastSocketError();
        ::WSACloseEvent(events);
        ::closesocket(s);
    }
    ::freeaddrinfo(list);
    return error;
}

TTcpSocket::WaitResult TTcpSocket::WaitReadable(const TWakeChannel& wake) {
    if (Fd == INVALID_SOCKET) return wrError;
    if (PeerClosed) return wake.Signalled() ? wrWoken : wrData;
    const int w = WaitWith(Events, wake);
    if (w < 0) return wrError;
    if (w == 0) return wrWoken;
    WSANETWORKEVENTS happened{};
    if (::WSAEnumNetworkEvents(static_cast<SOCKET>(Fd), Events, &happened) != 0) return wrError;
    // The close is told once; the bytes before it are still to be read.
    if (happened.lNetworkEvents & FD_CLOSE) PeerClosed = true;
    return wrData;  // readable, closed by the peer or in error: Receive tells which
}

int TTcpSocket::Receive(ByteString& data) {
    data.clear();
    if (Fd == INVALID_SOCKET) return EBADF;
    char buffer[4096];
    const int n = ::recv(static_cast<SOCKET>(Fd), buffer, sizeof buffer, 0);
    if (n > 0) {
        data.assign(buffer, static_cast<std::size_t>(n));
        return 0;
    }
    if (n == 0) return ECONNRESET;
    const int e = ::WSAGetLastError();
    if (e == WSAEWOULDBLOCK) return PeerClosed ? ECONNRESET : 0;
    return ErrnoFromWsa(e);
}

int TTcpSocket::Send(const ByteString& data, int timeoutMs) {
    if (Fd == INVALID_SOCKET) return EBADF;
    const SOCKET s = static_cast<SOCKET>(Fd);
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int e = ::WSAGetLastError();
        if (e != WSAEWOULDBLOCK) return ErrnoFromWsa(e);
        // The socket's buffer is full: wait until it takes more, up to the time-out.
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return ETIMEDOUT;
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        const ULONGLONG left = end - now;
        timeval tv{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (::select(0, nullptr, &writable, nullptr, &tv) < 0) return LastSocketError();
    }
    return 0;
}

}  // namespace pbx
