// Reading the whole model-5 programme (1352 extensions, 84 keys each) from
// pbxsim at 5 ms latency with the read-all list: the round trips it needs,
// the protocol bound (round trips x latency) and the measured wall time.
//
//   build/bench/readall_bench [latency ms] [runs]   (default 5 3)
//
// Goal: wall time at most 1.10 x the bound. The best of the runs counts (the
// machine is shared: a busy neighbour delays the wake-ups of a run). Each
// run prints the spread of its round trips: a median near the latency with a
// tail of a few ms means wake-ups delayed by other load (the 200 ms wait step,
// Nagle's 40 ms or a sleep in a wait would show as steps of that size). Run
// with latency 0 for the transfer's own cost per round trip.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/bench_link.h"
#include "tables/pbx_data_ExtensionParams.h"

using namespace pbx;

namespace {

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const int latencyMs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int kModel = 5;
    bench::TSimSession session({"--model", std::to_string(kModel), "--latency-ms", std::to_string(latencyMs)}, kModel);
    if (!session.Open()) return 1;

    double best = 1e9, worst = 0;
    int trips = 0, transfers = 0;
    for (int run = 0; run < runs; ++run) {
        TTableRegistry registry;
        TRAlist list(session.Comm, registry);
        NoProgress progress;
        transfers = 0;
        session.Comm.OnTransferEnd = [&transfers](TKXTDAcomm&, bool) { ++transfers; };
        session.Link->Reset();
        const double t0 = bench::WallSeconds(), cpu0 = bench::ProcessCpuSeconds();
        const bool ok = list.ReadAll(progress);
        const double wall = bench::WallSeconds() - t0, cpu = bench::ProcessCpuSeconds() - cpu0;
        if (!ok) {
            std::fprintf(stderr, "ReadAll failed\n");
            return 1;
        }
        best = std::min(best, wall);
        worst = std::max(worst, wall);
        trips = session.Link->RoundTrips();
        std::printf("  run %d: %.3f s (client CPU %.3f s), round trips %s\n", run + 1, wall, cpu,
                    session.Link->Spread().c_str());
        if (run == 0)
            std::printf("tables read: %d extensions, keys of %d extensions\n", registry.ExtParameters->ExtCount,
                        registry.FlexButtons->ExtCount);
        session.Comm.OnTransferEnd = nullptr;
    }
    const double bound = trips * latencyMs / 1000.0;
    const double ratio = bound > 0 ? best / bound : 0;
    std::printf("read all, model %d, latency %d ms: %d transfers, round trips %d, bound %.3f s, wall best of %d %.3f s "
                "(worst %.3f s) = %.3f x bound (goal <= 1.10) %s; %.3f ms per round trip beyond the latency\n",
                kModel, latencyMs, transfers, trips, bound, runs, best, worst, ratio, bound <= 0 ? "(no bound)" : ratio <= 1.10 ? "MET" : "MISSED",
                trips > 0 ? (best - bound) * 1000.0 / trips : 0.0);
    return ratio <= 1.10 ? 0 : 2;
}
