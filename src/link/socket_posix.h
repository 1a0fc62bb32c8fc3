#pragma once
// The raw socket calls of the TCP/IP link, kept in one place so that another
// platform can replace this file alone. Error numbers are the platform's
// (errno); a host name that cannot be resolved gives the resolver's code.
#include <netdb.h>

#include <string>

#include "link/byte_string.h"

namespace pbx {

// A wake-up channel: a thread blocked in TTcpSocket waits returns when it is
// signalled (a self-pipe).
class TWakeChannel {
public:
    TWakeChannel();
    ~TWakeChannel();
    TWakeChannel(const TWakeChannel&) = delete;
    TWakeChannel& operator=(const TWakeChannel&) = delete;
    void Signal();
    int ReadFd() const { return Fds[0]; }
    // Whether the pipe exists; without it nothing could wake a waiting thread.
    bool Ok() const { return Fds[0] >= 0; }
    // Why the pipe could not be made (EMFILE: no file descriptors left).
    int Error() const { return CreateError; }

private:
    int Fds[2] = {-1, -1};
    int CreateError = 0;
};

// Resolves a host name and port to addresses, as getaddrinfo does (0 or an
// EAI_ code). Tests stand a slow or failing resolver in through
// SetHostResolver; numeric addresses never reach it.
using HostResolver = int (*)(const char* host, const char* port, const addrinfo* hints, addrinfo** result);
void SetHostResolver(HostResolver resolver);  // nullptr: the system's

// The error number Connect gives for a host name the resolver does not know.
inline constexpr int ErrorHostNotFound = -2;  // EAI_NONAME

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
    bool IsOpen() const { return Fd >= 0; }

private:
    int Fd = -1;
};

}  // namespace pbx
