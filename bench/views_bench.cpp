// The desktop views with the model-5 programme (1352 extensions, 84 keys
// each) read from pbxsim, on the offscreen platform: opening the extensions
// view, sorting it by name, and switching the keys view from one extension to
// the next, each timed to the repainted window over 20 runs (median and
// worst); and the program's memory after opening all three views against the
// programme's raw size and the toolkit's own baseline.
//
//   build/bench/views_bench [runs]   (default 20)
//
// Goal: every median and worst at most 100 ms; memory above the baseline at
// most 2 x the programme's raw size.
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/qt/VTR_ExtensionsList.h"
#include "flexbuttons/qt/frame_FlexButtons.h"
#include "support/bench_link.h"
#include "tables/extension_list.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_base.h"
#include "tables/pbx_data_dial_strings.h"
#include "tables/table_registry.h"
#include "views/qt/frame_MainExtList.h"
#include "views/qt/simple_view_host.h"
#include "views/qt/view_classes.h"

using namespace pbx;

namespace {

class NoProgress : public TStepProgress {
public:
    void AddStep(const std::string&, int, int) override {}
};


double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the step `runs` times (prepare untimed, then the step and the repaint
// timed); prints and returns the median and worst in ms.
std::pair<double, double> Measure(const char* name, int runs, const std::function<void()>& prepare,
                                  const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QApplication::processEvents();
        const double start = NowMs();
        step();
        QApplication::processEvents();  // layout and paint of what changed
        times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2], worst = times.back();
    std::printf("%-34s median %7.2f ms   worst %7.2f ms   (%d runs)\n", name, median, worst, runs);
    return {median, worst};
}

// Resident memory of the process, in MB.
double ResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double RawMb(const TTableRegistry& r) {
    size_t bytes = 0;
    const TPbxBaseData* tables[] = {r.FlexNumber,  r.ExtParameters,  r.SpeedDials, r.ICDgroups,
                                    r.DialStrings, r.NDSSkeyTable, r.FlexButtons};
    for (const TPbxBaseData* t : tables)
        for (const ByteString& b : t->Blocks) bytes += b.size();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    // The toolkit's baseline: an application with a shown window, no programme.
    {
        QWidget probe;
        probe.resize(1000, 760);
        probe.show();
        QApplication::processEvents();
    }
    const double baselineMb = ResidentMb();

    constexpr int kModel = 5;
    bench::TSimSession session({"--model", std::to_string(kModel)}, kModel);
    if (!session.Open()) return 1;
    TTableRegistry registry;
    TRAlist list(session.Comm, registry);
    NoProgress progress;
    if (!list.ReadAll(progress)) {
        std::fprintf(stderr, "reading the programme failed\n");
        return 1;
    }
    session.Comm.Disconnect();
    malloc_trim(0);
    const double rawMb = RawMb(registry);
    TSimpleViewHost host(session.Comm, registry);
    host.resize(1000, 760);
    host.show();
    QApplication::processEvents();
    const double readMb = ResidentMb();
    std::printf("model %d programme: %d extensions; %.1f MB resident once read, before any view\n", kModel,
                static_cast<int>(registry.ExtParameters->ExtCount), readMb);

    std::unique_ptr<TBaseFrame> frame;
    auto open = [&](int tag) {
        frame.reset(CreateFrame(tag, host));
        frame->setParent(&host);
        frame->resize(host.size());
        frame->show();
    };
    // The first opening pays the toolkit's one-time set-up (fonts, styles).
    double start = NowMs();
    open(vtExtensions);
    QApplication::processEvents();
    std::printf("%-34s %7.2f ms (the first view after start-up)\n", "open the extensions view, cold", NowMs() - start);

    // Memory as a user leaves it after opening the three views in turn, one
    // shown at a time as the main window holds them.
    open(vtSpeedDials);
    QApplication::processEvents();
    open(vtFlexButtons);
    QApplication::processEvents();
    // Memory the views freed (the ones closed) is given back first, so what
    // is measured is what the program holds.
    malloc_trim(0);
    const double rssMb = ResidentMb();
    const double aboveMb = rssMb - baselineMb;
    std::printf("memory after the three views: %.1f MB resident, toolkit baseline %.1f MB, above it %.1f MB; "
                "programme raw %.2f MB (%.2f x raw, goal <= 2); the views alone %.1f MB (%.2f x raw)\n",
                rssMb, baselineMb, aboveMb, rawMb, aboveMb / rawMb, rssMb - readMb, (rssMb - readMb) / rawMb);

    double worstOfAll = 0;
    auto r1 = Measure("open the extensions view", runs, [&] { frame.reset(); }, [&] { open(vtExtensions); });
    worstOfAll = std::max(worstOfAll, r1.second);

    auto* ext = static_cast<TMainExtFrame*>(frame.get());
    auto r2 = Measure(
        "sort the extensions by name", runs,
        [&] {
            // Back to "#" order: the sort cycle's third click.
            while (ext->Sorting().Column() != 0 || !ext->Sorting().Ascending()) ext->HeaderClick(2);
        },
        [&] { ext->HeaderClick(2); });
    worstOfAll = std::max(worstOfAll, r2.second);

    auto rs = Measure("open the speed-dial view", runs, [&] { frame.reset(); }, [&] { open(vtSpeedDials); });
    worstOfAll = std::max(worstOfAll, rs.second);

    auto r4 = Measure("open the keys view", runs, [&] { frame.reset(); }, [&] { open(vtFlexButtons); });
    worstOfAll = std::max(worstOfAll, r4.second);
    auto* keys = static_cast<TFlexBtnsFrame*>(frame.get());
    TDoubleStringList exts;
    FillExtensionList(*registry.ExtParameters, *registry.FlexNumber, exts);
    SortRowsByColumn(exts, 0);
    size_t next = 1;
    auto r3 = Measure(
        "switch the keys view to the next", runs, [] {},
        [&] {
            keys->ChooseExtension(exts.Row(next % exts.Count())[0]);
            ++next;
        });
    worstOfAll = std::max(worstOfAll, r3.second);
    std::printf("worst of the warm steps %.2f ms (goal <= 100)\n", worstOfAll);
    frame.reset();
    return 0;
}
