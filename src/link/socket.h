#pragma once
// The raw socket calls of the TCP/IP link: socket_posix.cpp on Linux,
// socket_win32.cpp (Winsock) on Windows, the name lookup shared (socket.cpp).
// Error numbers are errno values on both (Winsock's are translated); a host
// name that cannot be resolved gives the resolver's code, negative.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#else
#include <netdb.h>
#endif

#include <string>

#include "link/byte_string.h"

namespace pbx {

// A wake-up channel: a thread blocked in TTcpSocket waits returns when it is
// signalled (a self-pipe on Linux, an event on Windows). It stays signalled.
class TWakeChannel {
public:
    TWakeChannel();
    ~TWakeChannel();
    TWakeChannel(const TWakeChannel&) = delete;
    TWakeChannel& operator=(const TWakeChannel&) = delete;
    void Signal();
    bool Signalled() const;
    // Whether the channel exists; without it nothing could wake a waiting thread.
    bool Ok() const;
    // Why the channel could not be made (EMFILE: no file descriptors left).
    int Error() const { return CreateError; }
#ifdef _WIN32
    void* Event() const { return Handle; }

private:
    void* Handle = nullptr;
#else
    int ReadFd() const { return Fds[0]; }

private:
    int Fds[2] = {-1, -1};
#endif
    int CreateError = 0;
};

// Resolves a host name and port to addresses, as getaddrinfo does (0 or an
// EAI_ code). Tests stand a slow or failing resolver in through
// SetHostResolver; numeric addresses never reach it.
using HostResolver = int (*)(const char* host, const char* port, const addrinfo* hints, addrinfo** result);
void SetHostResolver(HostResolver resolver);  // nullptr: the system's

// The error number Connect gives for a host name the resolver does not know.
#ifdef _WIN32
inline constexpr int ErrorHostNotFound = -EAI_NONAME;  // WSAHOST_NOT_FOUND
#else
inline constexpr int ErrorHostNotFound = EAI_NONAME;  // negative in glibc
#endif
// The resolver's words for one of its (negative) error numbers.
std::string ResolverErrorText(int error);

class TTcpSocket {
public:
    enum WaitResult { wrData, wrWoken, wrError };

    TTcpSocket() = default;
    ~TTcpSocket();
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;

    // Resolves host and port and connects, trying each address in turn. Blocks
    // until connected, refused or woken (then ECANCELED). A numeric address
    // skips the resolver; a name is resolved on a helper thread, so that a
    // wake ends the wait at once even while a slow resolver still runs. 0, an
    // error number, or a negative EAI_ code of the resolver.
    int Connect(const std::string& host, const std::string& port, const TWakeChannel& wake);
    // Blocks until bytes (or the peer's close) are waiting, or woken. No spinning.
    WaitResult WaitReadable(const TWakeChannel& wake);
    // Takes what has arrived. 0 or an error number; the peer's close is ECONNRESET.
    int Receive(ByteString& data);
    // Sends all bytes (a send stuck longer than timeoutMs gives up). 0 or an error number.
    int Send(const ByteString& data, int timeoutMs);
    void Close();
    bool IsOpen() const;

private:
#ifdef _WIN32
    // Marks the peer's close, which Winsock reports once: later waits end at once.
    bool PeerClosed = false;
    std::uintptr_t Fd = ~std::uintptr_t{0};  // INVALID_SOCKET
    void* Events = nullptr;                  // the socket's network events
#else
    int Fd = -1;
#endif
};

// The name lookup of Connect: at once for a numeric address, else on a helper
// thread while watching the wake channel. 0 with list set (free it with
// freeaddrinfo), ECANCELED when woken, or the resolver's error.
int ResolveHost(const std::string& host, const std::string& port, const TWakeChannel& wake, addrinfo*& list);

}  // namespace pbx
