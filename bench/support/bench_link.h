#pragma once
// Shared by the link benchmarks: pbxsim started as a real peer on loopback
// TCP, a communication object connected to it through a TCP/IP link that
// counts round trips, and the process's CPU time.
#include <memory>
#include <string>
#include <string>
#include <vector>

#include "link/Pipe_TcpIp.h"
#include "protocol/CommKXTDA.h"
#include "support/sim_process.h"

namespace pbx::bench {

// The LAN link, counting round trips: a round trip is a send after which
// reply bytes arrived before the next send (or before the count is read). A
// send that nothing answers (a closing frame, a segment inside the
// acknowledgement window) is no round trip.
class TCountingTcpPipe : public TTCPIPpipe {
public:
    bool Send(const ByteString& data) override;
    // Round trips since the last Reset.
    int RoundTrips();
    void Reset();
    // "median x ms, 90 % y ms, max z ms" of the round trips since the last
    // Reset, each from the send to the next send after the reply (so with the
    // client's own work on the reply).
    std::string Spread();
    const std::vector<double>& RoundTripTimes() const { return Durations; }

private:
    void Settle();
    std::vector<double> Durations;  // ms
    double LastSend = 0;
    bool Pending = false;
    std::size_t SentAt = 0;
    int Count = 0;
};

// pbxsim with the given extra arguments, and a logged-in communication object.
class TSimSession {
public:
    TSimSession(std::vector<std::string> simArgs, int model);
    ~TSimSession();
    // Starts pbxsim and logs in; false with the reason on standard error.
    bool Open();
    TKXTDAcomm Comm;
    TCountingTcpPipe* Link = nullptr;  // owned by Comm

private:
    test::TSimProcess Sim;
    int Model;
};

// CPU time of this process (user + system), in seconds.
double ProcessCpuSeconds();
double WallSeconds();  // a steady clock

}  // namespace pbx::bench
