// What a serial line really costs, in one run against
//   pbxsim --serial-link PATH --line-bps 9600 --model 1
// over a real pseudo-terminal: reading all seven tables (with the time-left
// estimates the progress display showed), then one key changed and sent, as
// the changed-records write and as the whole-table write. The closing lines
// give both sends' times, the PC's bytes on the line and their ratios.
//
// Slow by nature (9600 bit/s): about ten minutes. Each benchmark runs once.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/Pipe_RS232.h"
#include "protocol/CommKXTDA.h"
#include "support/paths.h"
#include "support/spawned_process.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

namespace pbx::bench {
namespace {

// Three benchmark cases share one session with the simulator, kept in a single TRun. The read case
// opens the session and fills the registry's tables; the two send cases then flip a bit in one key
// and write the table, so they depend on the read having run first. Bytes are counted in the link
// object that the session's LinkSource creates, and progress calls are recorded by a display
// handed to the tracker. Each case leaves its results in TRun, from which the summary is printed
// once the benchmarks are over.
constexpr long kLineBps = 9600;
constexpr int kModel = 1;

// The RS-232 link, counting the PC's bytes.
class TCountingSerialPipe : public TPipeRS232 {
public:
    bool Send(const ByteString& data) override {
        // Counted before the base class sends, so the bytes of a failed send are included.
        Sent += data.size();
        return TPipeRS232::Send(data);
    }
    // Runs up for the life of the link and is not reset here; a caller takes the difference of two
    // readings.
    std::size_t Sent = 0;
};

// The time-left estimates of one transfer: (seconds since its start, estimate).
struct TEstimates {
    std::string Step;
    int Total = 0;
    double Start = 0, End = 0;
    // Appended as they arrive on a steady clock, so the times never go backwards; PrintSummary
    // relies on that order.
    std::vector<std::pair<double, int>> Shown;
};

// The clock's zero point is arbitrary, so only differences between two calls mean anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A display that keeps what the progress window would show.
class TRecordingDisplay : public TProgressDisplay {
public:
    // The latest line's text becomes the name of the next transfer that starts.
    void LineAdded(int, const std::string& text, int) override { Step = text; }
    void LineChanged(int, const std::string&, int) override {}
    void ProgressChanged(int position, int maximum) override {
        // Position 0 marks the start of a transfer, so each such call opens a new entry.
        if (position == 0) Transfers.push_back({Step, maximum, Now(), Now(), {}});
        // End moves with every progress call and so finally holds the time of the last one.
        // Progress before the first position 0 has no entry to go to and is dropped.
        if (!Transfers.empty()) Transfers.back().End = Now();
    }
    void CloseButtonShown(bool) override {}
    void TimeLeftChanged(int seconds) override {
        // Negative values are not kept as estimates.
        if (seconds >= 0 && !Transfers.empty())
            Transfers.back().Shown.push_back({Now() - Transfers.back().Start, seconds});
    }
    std::string Step;
    std::vector<TEstimates> Transfers;
};

// Member order matters: List is built on Comm and Registry and is declared after them, so it is
// destroyed before them.
struct TRun {
    std::string Dir, LinkPath;
    std::unique_ptr<test::SpawnedProcess> Sim;
    TKXTDAcomm Comm;
    TTableRegistry Registry;
    std::unique_ptr<TRAlist> List;
    // Not owned: points at the link most recently made by LinkSource, whose unique_ptr goes to the
    // caller.
    TCountingSerialPipe* Link = nullptr;
    bool Ready = false;
    // Results for the closing lines.
    double ReadSeconds = 0;
    double ChangedSeconds = 0, WholeSeconds = 0;
    std::size_t ChangedBytes = 0, WholeBytes = 0;
    std::string ChangedText, WholeText;
    std::vector<TEstimates> Estimates;

    bool Open() {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char dir[] = "/tmp/changed_records_bench_XXXXXX";
        if (::mkdtemp(dir) == nullptr) return false;
        Dir = dir;
        LinkPath = Dir + "/pbx";
        Sim = std::make_unique<test::SpawnedProcess>(
            test::ToolPath("pbxsim"), std::vector<std::string>{"--serial-link", LinkPath, "--line-bps",
                                                               std::to_string(kLineBps), "--model", std::to_string(kModel)});
        if (!Sim->WaitForOutput("pbxsim: serial line", 10000)) {
            std::fprintf(stderr, "pbxsim did not start: %s\n", Sim->Errors().c_str());
            return false;
        }
        Comm.PbxModel = kModel;
        Comm.SerialDevice = LinkPath;
        Comm.SpeedIndex = 3;  // 9600,8N1 as an installer sets it
        Comm.WordLenIndex = 1;
        Comm.ParityIndex = 0;
        Comm.StopBitsIndex = 0;
        // Captures this, so the TRun must stay at one address; the static in Run() ensures that.
        Comm.LinkSource = [this](TKXTDAcomm& comm, int) -> std::unique_ptr<TPipe> {
            auto link = std::make_unique<TCountingSerialPipe>();
            link->SetParams(comm.ComPort, comm.SpeedIndex, comm.ParityIndex, comm.WordLenIndex, comm.StopBitsIndex);
            link->SetDevice(comm.SerialDevice);
            Link = link.get();
            return link;
        };
        const int rc = Comm.Connect("8052", chRS232);
        if (rc != crConnected) {
            std::fprintf(stderr, "cannot log in to pbxsim over %s (result %d)\n%s\n", LinkPath.c_str(), rc,
                         Sim->Errors().c_str());
            return false;
        }
        List = std::make_unique<TRAlist>(Comm, Registry);
        return Ready = true;
    }

    ~TRun() {
        // Log out while the simulator is still running to answer, then stop it and wait before
        // rmdir, which removes only an empty directory.
        if (Comm.LoggedIn) Comm.Disconnect();
        if (Sim) {
            Sim->Signal(SIGTERM);
            Sim->Wait(10000);
        }
        ::rmdir(Dir.c_str());
    }
};

// Built on the first call and destroyed at program exit, so the session outlives the single
// benchmarks and the summary.
TRun& Run() {
    static TRun run;
    return run;
}

void BM_ReadAllAt9600(benchmark::State& state) {
    TRun& run = Run();
    // Opening happens before the timed loop, so starting the simulator and logging in do not count
    // as reading time.
    if (!run.Ready && !run.Open()) {
        state.SkipWithError("no session with pbxsim");
        return;
    }
    for (auto _ : state) {
        TRecordingDisplay display;
        TProgressTracker tracker(&run.Comm, &display);
        const double start = Now();
        if (!run.List->ReadAll(tracker)) state.SkipWithError("read-all failed");
        run.ReadSeconds = Now() - start;
        run.Estimates = display.Transfers;
    }
    state.counters["seconds"] = run.ReadSeconds;
}

// One key of one extension changed (on this model the keys carry no labels:
// the key's byte parameter changes instead), then the flexible keys sent.
double SendOneChangedKey(TRun& run, bool wholeTable, std::size_t& bytes, std::string& text) {
    TFlexButtons& keys = *run.Registry.FlexButtons;
    ByteString& block = keys.Blocks[0];
    // Byte 1 of slot 150 in the first block, both counted from zero.
    const std::size_t at = 150 * TFlexButtons::SlotSize + 1;
    // Flipping the lowest bit always gives a different value: 0x04 becomes 0x05, and the next call
    // turns it back to 0x04. So each send has a real change to write.
    block[at] = static_cast<char>(static_cast<unsigned char>(block[at]) ^ 0x01);
    // The whole-table write is what every send did before: nothing known of the PBX's image.
    if (wholeTable) keys.ForgetPbxImage();
    // The difference isolates this write: 5000 before and 5200 after gives 200 bytes.
    const std::size_t sentBefore = run.Link->Sent;
    const double start = Now();
    const bool ok = keys.WriteToPBX();
    const double seconds = Now() - start;
    bytes = run.Link->Sent - sentBefore;
    text = keys.LastWrite.Describe("Flex buttons");
    if (!ok) std::fprintf(stderr, "send failed: %s\n", text.c_str());
    return seconds;
}

void SendBenchmark(benchmark::State& state, bool wholeTable) {
    TRun& run = Run();
    // Ready is tested first because FlexButtons is dereferenced next. A filter that leaves out the
    // read case ends here too.
    if (!run.Ready || !run.Registry.FlexButtons->IsValid()) {
        state.SkipWithError("the tables were not read");
        return;
    }
    // References into TRun, so the results outlast the benchmark for the summary.
    double& seconds = wholeTable ? run.WholeSeconds : run.ChangedSeconds;
    std::size_t& bytes = wholeTable ? run.WholeBytes : run.ChangedBytes;
    for (auto _ : state) seconds = SendOneChangedKey(run, wholeTable, bytes, wholeTable ? run.WholeText : run.ChangedText);
    state.counters["seconds"] = seconds;
    state.counters["pc_bytes"] = static_cast<double>(bytes);
}

void BM_OneKeyChangedRecordsWrite(benchmark::State& state) { SendBenchmark(state, false); }
void BM_OneKeyWholeTableWrite(benchmark::State& state) { SendBenchmark(state, true); }

// Registration order is run order, so the read must stay first. Real time is used because the work
// is mostly waiting for the line, which CPU time would miss.
BENCHMARK(BM_ReadAllAt9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneKeyChangedRecordsWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneKeyWholeTableWrite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void PrintSummary() {
    const TRun& run = Run();
    if (!run.Ready) return;
    std::printf("\nRead-all at %ld bit/s: %.1f s\n", kLineBps, run.ReadSeconds);
    std::printf("Time-left estimates of transfers over 10 s (shown at 25/50/75 %% of the transfer: estimate / actual):\n");
    for (const TEstimates& t : run.Estimates) {
        const double length = t.End - t.Start;
        if (length < 10) continue;
        std::printf("  %-22s total %6d, %6.1f s:", t.Step.c_str(), t.Total, length);
        for (double share : {0.25, 0.5, 0.75}) {
            // Picks the last estimate shown at or before the mark. For a 40 s transfer the 25 %
            // mark is 10 s; with estimates at 4, 9 and 12 s the one at 9 s is taken, and its
            // actual remainder is 31 s.
            const std::pair<double, int>* shown = nullptr;
            for (const auto& s : t.Shown)
                if (s.first <= share * length) shown = &s;
            // No estimate had been shown by this mark.
            if (shown == nullptr)
                std::printf("   -");
            else
                std::printf("   %d s / %.0f s", shown->second, length - shown->first);
        }
        std::printf("\n");
    }
    std::printf("One key changed, changed-records write: %.2f s, %zu PC bytes (%s)\n", run.ChangedSeconds,
                run.ChangedBytes, run.ChangedText.c_str());
    std::printf("One key changed, whole-table write:     %.1f s, %zu PC bytes (%s)\n", run.WholeSeconds, run.WholeBytes,
                run.WholeText.c_str());
    // Skips the ratios when the changed-records case has no result, which would mean dividing by
    // zero.
    if (run.ChangedSeconds > 0 && run.ChangedBytes > 0)
        std::printf("Ratio whole / changed: time %.0fx, bytes %.0fx\n", run.WholeSeconds / run.ChangedSeconds,
                    static_cast<double>(run.WholeBytes) / static_cast<double>(run.ChangedBytes));
}

}  // namespace
}  // namespace pbx::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    pbx::bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
