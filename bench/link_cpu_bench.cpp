// No spinning: the client's CPU time while it waits for a slow PBX and while
// it sits connected and idle. pbxsim runs as another process, so this
// process's CPU time is the client's (caller thread + the link's receive thread).
//
//   build/bench/link_cpu_bench [exchanges] [idle seconds]   (default 200, 10)
//
// Goals: exchanges at 20 ms latency use at most 2 % CPU of wall time; idle,
// under 1 %.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/bench_link.h"

using namespace pbx;

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    constexpr int kLatencyMs = 20;

    bench::TSimSession session({"--latency-ms", std::to_string(kLatencyMs)}, 1);
    if (!session.Open()) return 1;

    // Exchanges: the PBX type query, each answered after the latency.
    session.Link->Reset();
    double cpu0 = bench::ProcessCpuSeconds(), wall0 = bench::WallSeconds();
    for (int i = 0; i < exchanges; ++i) {
        if (!session.Comm.QueryPbxType()) {
            std::fprintf(stderr, "exchange %d failed\n", i + 1);
            return 1;
        }
    }
    double cpu = bench::ProcessCpuSeconds() - cpu0, wall = bench::WallSeconds() - wall0;
    const int trips = session.Link->RoundTrips();
    const double busyShare = 100.0 * cpu / wall;
    std::printf("exchanges at %d ms latency: %d exchanges (%d round trips), wall %.3f s (bound %.3f s), "
                "client CPU %.4f s = %.2f %% of wall (goal <= 2 %%) %s\n",
                kLatencyMs, exchanges, trips, wall, trips * kLatencyMs / 1000.0, cpu, busyShare,
                busyShare <= 2.0 ? "MET" : "MISSED");

    // Connected and idle.
    cpu0 = bench::ProcessCpuSeconds();
    wall0 = bench::WallSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    cpu = bench::ProcessCpuSeconds() - cpu0;
    wall = bench::WallSeconds() - wall0;
    const double idleShare = 100.0 * cpu / wall;
    std::printf("connected and idle: wall %.3f s, client CPU %.4f s = %.3f %% of wall (goal < 1 %%) %s\n", wall, cpu,
                idleShare, idleShare < 1.0 ? "MET" : "MISSED");
    if (!session.Comm.QueryPbxType()) {
        std::fprintf(stderr, "the link did not survive the idle time\n");
        return 1;
    }
    return busyShare <= 2.0 && idleShare < 1.0 ? 0 : 2;
}
