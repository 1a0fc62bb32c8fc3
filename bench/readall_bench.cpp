// Reading the whole model-5 programme (1352 extensions, 84 keys each) from
// pbxsim at 5 ms latency with the read-all list: the round trips it needs,
// the protocol bound (round trips x latency) and the measured wall time.
//
//   build/bench/readall_bench [latency ms]   (default 5)
//
// Goal: wall time at most 1.10 x the bound.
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
    constexpr int kModel = 5;
    bench::TSimSession session({"--model", std::to_string(kModel), "--latency-ms", std::to_string(latencyMs)}, kModel);
    if (!session.Open()) return 1;

    TTableRegistry registry;
    TRAlist list(session.Comm, registry);
    NoProgress progress;
    int transfers = 0;
    session.Comm.OnTransferEnd = [&transfers](TKXTDAcomm&, bool) { ++transfers; };

    session.Link->Reset();
    const double t0 = bench::WallSeconds();
    const bool ok = list.ReadAll(progress);
    const double wall = bench::WallSeconds() - t0;
    if (!ok) {
        std::fprintf(stderr, "ReadAll failed\n");
        return 1;
    }
    const int trips = session.Link->RoundTrips();
    std::printf("tables read: %d extensions, keys of %d extensions\n", registry.ExtParameters->ExtCount,
                registry.FlexButtons->ExtCount);
    const double bound = trips * latencyMs / 1000.0;
    const double ratio = wall / bound;
    std::printf("read all, model %d, latency %d ms: %d transfers, round trips %d, bound %.3f s, wall %.3f s = %.3f x bound "
                "(goal <= 1.10) %s\n",
                kModel, latencyMs, transfers, trips, bound, wall, ratio, ratio <= 1.10 ? "MET" : "MISSED");
    return ratio <= 1.10 ? 0 : 2;
}
