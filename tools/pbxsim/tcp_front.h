#pragma once
// The LAN front of the simulator: a TCP server that runs one programming
// session at a time over a TPbxEngine. The socket calls themselves are in
// sim_socket_posix.cpp and sim_socket_win32.cpp.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "link/byte_string.h"
#include "simulator/PbxEngine.h"
#include "simulator/line_pace.h"
#include "sim_socket.h"

namespace pbx::sim {

class TTcpFront {
public:
    // The engine must have been created with TSimLink::Tcp; the front routes
    // its output through SendReply (see main.cpp). With lineBps above 0 the
    // bytes of both directions take as long as on a serial line of that speed
    // (10 bits a byte), as a LAN adapter behind a slow line would.
    TTcpFront(TPbxEngine& engine, int latencyMs, bool verbose, long lineBps = 0);
    ~TTcpFront();
    TTcpFront(const TTcpFront&) = delete;
    TTcpFront& operator=(const TTcpFront&) = delete;

    // Binds and listens on a numeric IPv4 or IPv6 address ("[::1]" form not
    // needed: the brackets are taken off by the caller); port 0 picks a free
    // port. Returns the port; throws std::runtime_error on failure.
    int Listen(const std::string& host, int port);
    // Serves until a stop is asked (Ctrl+C, SIGTERM).
    void Run();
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
    void TakePc(const ByteString& bytes);
    void Flush();
    void CloseSession(const char* why);
    int PollTimeoutMs() const;

    TPbxEngine& Engine;
    std::chrono::milliseconds Latency;
    bool Verbose;
    TSocket ListenFd = NoSocket;
    TSocket SessionFd = NoSocket;
    bool Closing = false;  // a drop fault fired: read nothing more
    std::deque<TQueued> Queue;
    TLinePace ToPc;
    TPacedArrivals Arriving;  // the PC's bytes still on the paced line
};

}  // namespace pbx::sim
