// Programme files of the model-5 PBX (1352 extensions, 84 keys each):
//
// 1. Backup from pbxsim at 5 ms latency: read every table, capture the
//    programme and save the file (synced to disk). Goal: wall time at most
//    1.10 x the round-trip bound of its transfers (round trips x latency), as
//    for the read of all tables. The best of the runs counts (shared machine).
// 2. Comparing two programme files as `pbxctl diff A B` does (both files read
//    and checked, the tables filled, the lines made): equal programmes, a
//    customer's "something changed" (a few extensions, speed dials and keys),
//    and two unrelated programmes (every record differs). Goal: at most 50 ms
//    for the first two; the third shows the cost of the worst case. The same
//    as `pbxctl diff` in a fresh process is shown for reference (it adds the
//    program's start).
//
//   build/bench/programme_bench [latency ms] [runs] [--diff-only]   (default 5 3)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Read_all.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_diff.h"
#include "programme/programme_tables.h"
#include "simulator/programme_generator.h"
#include "support/bench_link.h"
#include "support/run_program.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"

using namespace pbx;

namespace {

constexpr int kModel = 5;

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};

std::string TempPath(const std::string& name) {
    return "/tmp/programme_bench_" + std::to_string(::getpid()) + "_" + name + ".pbxp";
}

// Returns the ratio to the bound, or a negative value on failure.
double BenchBackup(int latencyMs, int runs) {
    bench::TSimSession session({"--model", std::to_string(kModel), "--latency-ms", std::to_string(latencyMs)}, kModel);
    if (!session.Open()) return -1;
    const std::string path = TempPath("backup");
    double best = 1e9, worst = 0, save = 0;
    int trips = 0;
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        TTableRegistry registry;
        TRAlist list(session.Comm, registry);
        NoProgress progress;
        session.Link->Reset();
        const double t0 = bench::WallSeconds();
        if (!list.ReadAll(progress)) {
            std::fprintf(stderr, "ReadAll failed\n");
            return -1;
        }
        const double t1 = bench::WallSeconds();
        const TProgrammeFile file = CaptureProgramme(session.Comm, registry);
        SaveProgrammeFile(file, path);
        const double wall = bench::WallSeconds() - t0;
        trips = session.Link->RoundTrips();
        bytes = 0;
        for (const auto& [id, image] : file.Blocks) bytes += image.size();
        if (wall < best) save = bench::WallSeconds() - t1;
        best = std::min(best, wall);
        worst = std::max(worst, wall);
        std::printf("  backup run %d: %.3f s (capture and save %.3f s), round trips %s\n", run + 1, wall,
                    bench::WallSeconds() - t1, session.Link->Spread().c_str());
    }
    std::remove(path.c_str());
    const double bound = trips * latencyMs / 1000.0;
    const double ratio = bound > 0 ? best / bound : 0;
    std::printf("backup, model %d, latency %d ms: %zu bytes in the file's blocks, round trips %d, bound %.3f s, wall best "
                "of %d %.3f s (worst %.3f s; capture and save %.3f s) = %.3f x bound (goal <= 1.10) %s\n",
                kModel, latencyMs, bytes, trips, bound, runs, best, worst, save, ratio,
                bound <= 0 ? "(no bound)" : ratio <= 1.10 ? "MET" : "MISSED");
    return ratio;
}

TProgrammeFile Generated(uint32_t seed) {
    TProgrammeFile file;
    file.Model = kModel;
    for (auto& [id, image] : MakeProgrammeBlocks(kModel, seed)) file.Blocks[id] = image;
    return file;
}

// What a customer's "something changed" looks like: 10 extensions renamed,
// 10 speed dials changed, 30 keys given another function.
TProgrammeFile SomeChanges(const TProgrammeFile& from) {
    TOfflineProgramme p(from, "changed");
    TTableRegistry& r = p.Registry();
    for (int i = 0; i < 10; ++i) r.ExtParameters->SetExtName(i * 97, "Renamed " + std::to_string(i));
    for (int i = 0; i < 10; ++i) r.SpeedDials->SetSpeedDial(i * 53, "0" + std::to_string(700000 + i), "Changed");
    for (int i = 0; i < 30; ++i) {
        TFlexBtn_VTRitem item(1 + i % 24, r);
        item.LoadFromSlot(i * 41, *r.FlexButtons);
        item.SetFunctionName("DSS");
        item.SetParam(0, GeneratedExtensionNumber(i));
        item.SaveToSlot(i * 41, *r.FlexButtons);
    }
    TProgrammeFile out = from;
    StoreTables(ProgrammeTables(r, from.Model), out);
    return out;
}

// Best of `runs` for reading both files and comparing them, in ms of wall
// time and of this process's CPU time (which a busy neighbour does not
// inflate); the line count.
double TimeDiff(const std::string& a, const std::string& b, int runs, std::size_t& lines, double& cpuMs) {
    double best = 1e9, bestCpu = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double t0 = bench::WallSeconds(), c0 = bench::ProcessCpuSeconds();
        lines = DiffProgrammes(LoadProgrammeFile(a), a, LoadProgrammeFile(b), b).size();
        best = std::min(best, bench::WallSeconds() - t0);
        bestCpu = std::min(bestCpu, bench::ProcessCpuSeconds() - c0);
    }
    cpuMs = bestCpu * 1000.0;
    return best * 1000.0;
}

// Best wall time of `pbxctl diff a b` as a user runs it: a fresh process
// (start, both files read and checked, the comparison, the lines printed).
double TimePbxctlDiff(const std::string& a, const std::string& b, int runs) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double t0 = bench::WallSeconds();
        const test::ProgramResult r = test::RunProgram(test::ProgramPath("pbxctl"), {"diff", a, b}, 60000);
        const double wall = bench::WallSeconds() - t0;
        if (r.ExitCode != 0 && r.ExitCode != 1) return -1;
        best = std::min(best, wall);
    }
    return best * 1000.0;
}

bool BenchDiff() {
    const TProgrammeFile base = Generated(1);
    const std::string a = TempPath("a"), b = TempPath("b"), c = TempPath("c");
    SaveProgrammeFile(base, a);
    SaveProgrammeFile(SomeChanges(base), b);
    SaveProgrammeFile(Generated(2), c);
    std::size_t equalLines = 0, someLines = 0, allLines = 0;
    double equalCpu = 0, someCpu = 0, allCpu = 0;
    const double some = TimeDiff(a, b, 20, someLines, someCpu);
    const double equal = TimeDiff(a, a, 20, equalLines, equalCpu);
    const double all = TimeDiff(a, c, 3, allLines, allCpu);
    const double processEqual = TimePbxctlDiff(a, a, 10), processSome = TimePbxctlDiff(a, b, 10);
    for (const auto& f : {a, b, c}) std::remove(f.c_str());
    std::printf("pbxctl diff A B as a fresh process (program start included; for reference), best of 10: equal "
                "%.1f ms, some changes %.1f ms\n",
                processEqual, processSome);
    const bool met = equal <= 50 && some <= 50;
    std::printf("diff of two model-%d programme files (read, checked, compared), best of 20: equal %.1f ms (CPU %.1f ms, "
                "%zu lines), some changes %.1f ms (CPU %.1f ms, %zu lines) (goal <= 50 ms) %s; unrelated programmes "
                "%.1f ms (CPU %.1f ms, %zu lines)\n",
                kModel, equal, equalCpu, equalLines, some, someCpu, someLines, met ? "MET" : "MISSED", all, allCpu,
                allLines);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    const int latencyMs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool diffMet = BenchDiff();
    if (argc > 3 && std::string(argv[3]) == "--diff-only") return diffMet ? 0 : 2;
    const double ratio = BenchBackup(latencyMs, runs);
    if (ratio < 0) return 1;
    return ratio <= 1.10 && diffMet ? 0 : 2;
}
