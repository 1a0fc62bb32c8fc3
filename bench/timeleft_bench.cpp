// How good the time left of a whole read is: a model-1 read of all tables
// over a real pseudo-terminal to pbxsim at 9600 bit/s (--serial-link
// --line-bps 9600), the program's progress tracker on a real clock. At 10 %,
// 50 % and 90 % of the whole read it prints the time left shown beside the
// time that really remained, and whether the bar ever moved backwards or the
// shown time ever rose. Exit status 0 when every figure is within 15 % and the
// bar never moved back. Runs for minutes (the read moves about 400 KB at 960
// bytes a second): by hand, never in the test suite.
//
//   build/bench/timeleft_bench [--bps N] [--model N]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "protocol/CommKXTDA.h"
#include "support/paths.h"
#include "support/serial_line.h"
#include "support/spawned_process.h"
#include "tables/table_registry.h"
#include "views/progress_tracker.h"

using namespace pbx;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
    double Seconds;  // since the read began
    int Position;    // of TProgressTracker::OperationScale
    int Left;        // the time left shown, -1 for none
};

class Recorder : public TProgressDisplay {
public:
    Clock::time_point Start = Clock::now();
    TProgressTracker* Tracker = nullptr;
    std::vector<Sample> Samples;
    std::vector<std::string> Lines;
    void LineAdded(int, const std::string& text, int) override { Lines.push_back(text); }
    void LineChanged(int index, const std::string& text, int) override { Lines[static_cast<std::size_t>(index)] = text; }
    void ProgressChanged(int position, int) override {
        Samples.push_back({std::chrono::duration<double>(Clock::now() - Start).count(), position,
                           Tracker != nullptr ? Tracker->SecondsLeft() : -1});
    }
    void CloseButtonShown(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    int bps = 9600, model = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--bps") bps = std::atoi(argv[i + 1]);
        if (arg == "--model") model = std::atoi(argv[i + 1]);
    }
    char dir[] = "/tmp/timeleft_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 2;
    const std::string line = std::string(dir) + "/pbx";
    test::SpawnedProcess sim(test::ToolPath("pbxsim"), {"--serial-link", line, "--model", std::to_string(model),
                                                        "--line-bps", std::to_string(bps), "--password", "8052"});
    if (!sim.Started() || !sim.WaitForOutput("pbxsim: serial line", 10000)) {
        std::fprintf(stderr, "pbxsim did not start: %s %s\n", sim.Error().c_str(), sim.Errors().c_str());
        return 2;
    }
    TKXTDAcomm comm;
    comm.PbxModel = model;
    test::UseSerialLine(comm, line);
    if (comm.Connect("8052", chRS232) != crConnected) {
        std::fprintf(stderr, "no login: %s\n", comm.LastError.c_str());
        return 2;
    }
    TTableRegistry registry;
    TRAlist list(comm, registry);
    Recorder display;
    bool read = false;
    double total = 0;
    int64_t bytes = 0;
    {
        TProgressTracker tracker(&comm, &display);
        display.Tracker = &tracker;
        display.Start = Clock::now();
        read = list.ReadAllFresh(tracker);
        total = std::chrono::duration<double>(Clock::now() - display.Start).count();
        bytes = tracker.OperationDone();
    }
    comm.Disconnect();
    sim.Signal(SIGTERM);
    sim.Wait(10000);
    ::unlink(line.c_str());
    ::rmdir(dir);
    if (!read) {
        std::fprintf(stderr, "the read failed:\n");
        for (const auto& l : display.Lines) std::fprintf(stderr, "  %s\n", l.c_str());
        return 2;
    }

    std::printf("model %d read of all tables over a pseudo-terminal at %d bit/s: %lld record bytes in %.1f s\n", model,
                bps, static_cast<long long>(bytes), total);
    bool good = true;
    int backwards = 0, rises = 0, lastLeft = -1, lastPosition = 0;
    for (const Sample& s : display.Samples) {
        if (s.Position < lastPosition) ++backwards;
        if (lastLeft >= 0 && s.Left > lastLeft) ++rises;
        lastPosition = s.Position;
        if (s.Left >= 0) lastLeft = s.Left;
    }
    std::printf("%-6s %10s %12s %12s %8s\n", "read", "elapsed", "shown left", "really left", "error");
    for (int percent : {10, 50, 90}) {
        const int at = percent * TProgressTracker::OperationScale / 100;
        const Sample* hit = nullptr;
        for (const Sample& s : display.Samples)
            if (s.Position >= at) {
                hit = &s;
                break;
            }
        if (hit == nullptr) {
            std::printf("%5d%%  (never reached)\n", percent);
            good = false;
            continue;
        }
        const double really = total - hit->Seconds;
        const double error = hit->Left < 0 ? 1.0 : std::fabs(hit->Left - really) / really;
        std::printf("%5d%% %9.1fs %11ds %11.1fs %7.1f%%\n", percent, hit->Seconds, hit->Left, really, 100 * error);
        if (error > 0.15) good = false;
    }
    std::printf("bar moved backwards %d times; the time left shown rose %d times (of %zu reports)\n", backwards, rises,
                display.Samples.size());
    if (backwards > 0) good = false;
    std::printf("%s\n", good ? "within 15 %" : "NOT within 15 %");
    return good ? 0 : 1;
}
