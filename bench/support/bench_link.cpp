/*
 * Times the request-and-reply exchanges of a link to pbxsim and sets up the logged-in session they
 * run over. Each send records the receive ring's write position, and the next send or query
 * compares it to see whether a reply came. Counts and durations therefore settle lazily, in
 * whichever call comes next.
 */
#include "support/bench_link.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace pbx::bench {

bool TCountingTcpPipe::Send(const ByteString& data) {
    Settle();
    LastSend = WallSeconds();
    Pending = true;
    // Taken before the bytes go out, so a reply that arrives while the base class is still sending
    // is seen as movement.
    SentAt = WritePos().Index();
    return TTCPIPpipe::Send(data);
}

void TCountingTcpPipe::Settle() {
    // The ring index wraps at 8192 bytes: a reply of exactly a multiple of
    // that size would go unseen; the benchmarks check against the protocol's count.
    if (Pending && WritePos().Index() != SentAt) {
        ++Count;
        Durations.push_back((WallSeconds() - LastSend) * 1000.0);
        // A reply arriving in several pieces counts once, since only a new send sets this again.
        Pending = false;
    }
}

int TCountingTcpPipe::RoundTrips() {
    Settle();
    return Count;
}

void TCountingTcpPipe::Reset() {
    Settle();
    Pending = false;
    Count = 0;
    Durations.clear();
}

std::string TCountingTcpPipe::Spread() {
    Settle();
    if (Durations.empty()) return "no round trips";
    std::vector<double> sorted = Durations;
    std::sort(sorted.begin(), sorted.end());
    // The index is truncated: with 10 times, 0.5 picks index 4 and 0.9 picks index 8 (8.1 cut
    // down).
    auto at = [&sorted](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    char text[128];
    std::snprintf(text, sizeof text, "median %.3f ms, 90 %% %.3f ms, max %.3f ms", at(0.5), at(0.9), sorted.back());
    return text;
}

TSimSession::TSimSession(std::vector<std::string> simArgs, int model) : Sim(std::move(simArgs)), Model(model) {}

TSimSession::~TSimSession() {
    // Logs out while pbxsim still runs to answer; stopping it first would leave the disconnect
    // without a peer.
    if (Comm.LoggedIn) Comm.Disconnect();
    Sim.Stop();
}

bool TSimSession::Open() {
    if (!Sim.Start()) {
        std::fprintf(stderr, "cannot start pbxsim: %s\n", Sim.Error().c_str());
        return false;
    }
    Comm.PbxModel = Model;
    Comm.IpAddress = "127.0.0.1";
    Comm.IpPort = Sim.Port();
    Comm.LinkSource = [this](TKXTDAcomm&, int) -> std::unique_ptr<TPipe> {
        auto link = std::make_unique<TCountingTcpPipe>();
        // Link stays null until Connect has called this.
        Link = link.get();
        return link;
    };
    const int rc = Comm.Connect("8052", chLan);
    if (rc != crConnected) {
        std::fprintf(stderr, "cannot log in to pbxsim (result %d)\n%s\n", rc, Sim.Log().c_str());
        return false;
    }
    return true;
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace pbx::bench
