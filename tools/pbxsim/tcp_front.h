#pragma once
// The LAN front of the simulator: a TCP server that runs one programming
// session at a time over a TPbxEngine. All socket code of pbxsim is here.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "link/byte_string.h"
#include "simulator/PbxEngine.h"

namespace pbx::sim {

class TTcpFront {
public:
    // The engine must have been created with TSimLink::Tcp; the front routes
    // its output through SendReply (see main.cpp).
    TTcpFront(TPbxEngine& engine, int latencyMs, bool verbose);
    ~TTcpFront();
    TTcpFront(const TTcpFront&) = delete;
    TTcpFront& operator=(const TTcpFront&) = delete;

    // Binds and listens on a numeric IPv4 or IPv6 address ("[::1]" form not
    // needed: the brackets are taken off by the caller); port 0 picks a free
    // port. Returns the port; throws std::runtime_error on failure.
    int Listen(const std::string& host, int port);
    // Serves until stopFd becomes readable.
    void Run(int stopFd);
    // The engine's output callback: queues the reply for sending after the latency.
    void SendReply(const ByteString& bytes);

private:
    using TClock = std::chrono::steady_clock;
    struct TQueued {
        TClock::time_point Due;
        ByteString Bytes;
        bool Close = false;  // close the session instead of sending
    };

    void Accept();
    void ReadSession();
    void Flush();
    void CloseSession(const char* why);
    int PollTimeoutMs() const;

    TPbxEngine& Engine;
    std::chrono::milliseconds Latency;
    bool Verbose;
    int ListenFd = -1;
    int SessionFd = -1;
    bool Closing = false;  // a drop fault fired: read nothing more
    std::deque<TQueued> Queue;
};

}  // namespace pbx::sim
