// The desktop views with the model-5 programme (1352 extensions, 84 keys
// each) read from pbxsim, on the offscreen platform: opening the extensions
// view, sorting it by name, and switching the keys view from one extension to
// the next, each timed to the repainted window over 20 runs (median and
// worst); and the program's memory after opening all three views against the
// programme's raw size and the toolkit's own baseline.
//
//   build/bench/views_bench [runs]   (default 20)
//   build/bench/views_bench 0        memory figures only, and the process
//                                     ends there without freeing anything, so
//                                     that under heaptrack what it reports as
//                                     leaked is what the program held then
//
// Goal: every median and worst at most 100 ms; resident memory above the
// toolkit's baseline (a shown window with the views' kinds of widgets and
// text, no programme) at most 2 x the programme's raw size. Heap bytes in use
// (mallinfo2) are printed beside resident memory, and the figures against the
// narrower baseline of an empty window as well.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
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
#include "app/free_memory.h"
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

// Heap bytes in use (malloc's own count, its mapped chunks included), in MB.
double HeapMb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

struct TMemory {
    double Resident = 0, Heap = 0;
};

TMemory MemoryNow() { return {ResidentMb(), HeapMb()}; }

// The toolkit's own baseline: a window of the views' size with the kinds of
// widgets they show (a table of text rows, a combo, buttons with text and
// icons, a find box, labels), shown and painted, with no programme. So the
// fonts, styles, glyph caches and the window's backing store the toolkit
// needs for any such window count as the baseline, measured while it is shown.
TMemory ToolkitBaseline() {
    QWidget window;
    window.resize(1000, 760);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QPushButton("Send to PBX"));
    bar->addWidget(new QPushButton("Close"));
    auto* find = new QLineEdit;
    find->setPlaceholderText("Find number or name");
    find->setClearButtonEnabled(true);
    bar->addWidget(find);
    auto* combo = new QComboBox;
    combo->addItems({"101 Reception", "102 Office", "103 Store"});
    bar->addWidget(combo);
    auto* save = new QPushButton;
    save->setIcon(window.style()->standardIcon(QStyle::SP_DialogSaveButton));
    bar->addWidget(save);
    auto* load = new QPushButton;
    load->setIcon(window.style()->standardIcon(QStyle::SP_DialogOpenButton));
    bar->addWidget(load);
    layout->addLayout(bar);
    layout->addWidget(new QLabel("Extension"));
    QStandardItemModel model(40, 5);
    model.setHorizontalHeaderLabels({"#", "Number", "Name", "COS", "Label"});
    for (int r = 0; r < model.rowCount(); ++r) {
        model.setItem(r, 0, new QStandardItem(QString::number(r + 1)));
        model.setItem(r, 1, new QStandardItem(QString::number(101 + r)));
        model.setItem(r, 2, new QStandardItem(QString("Extension %1").arg(101 + r)));
        model.setItem(r, 3, new QStandardItem(QString::number(r % 64 + 1)));
        model.setItem(r, 4, new QStandardItem("One touch"));
    }
    auto* table = new QTableView;
    table->setModel(&model);
    layout->addWidget(table);
    window.show();
    QApplication::processEvents();
    ReturnFreedMemory();  // as before every measure below (which only lowers the baseline)
    return MemoryNow();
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
    const int runs = argc > 1 ? std::max(0, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    // The narrower baseline measured before: an empty window shown once, with
    // no text drawn; printed too, so the figures compare with older ones.
    {
        QWidget probe;
        probe.resize(1000, 760);
        probe.show();
        QApplication::processEvents();
    }
    const TMemory bare = MemoryNow();
    const TMemory baseline = ToolkitBaseline();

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
    const double rawMb = RawMb(registry);
    TSimpleViewHost host(session.Comm, registry);
    host.resize(1000, 760);
    host.show();
    QApplication::processEvents();
    const TMemory read = MemoryNow();
    std::printf("model %d programme: %d extensions, raw %.2f MB\n", kModel,
                static_cast<int>(registry.ExtParameters->ExtCount), rawMb);
    std::printf("toolkit baseline (a shown window of text rows, combo, buttons, labels; no programme): "
                "%.1f MB resident, %.1f MB heap\n", baseline.Resident, baseline.Heap);
    std::printf("once read, before any view: %.1f MB resident (%.1f above the baseline), %.1f MB heap (%.1f above)\n",
                read.Resident, read.Resident - baseline.Resident, read.Heap, read.Heap - baseline.Heap);

    std::unique_ptr<TBaseFrame> frame;
    // As the main window closes a view: freed, and the memory given back.
    auto close = [&] {
        frame.reset();
        ReturnFreedMemory();
    };
    auto open = [&](int tag) {
        if (frame) close();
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
    const TMemory views = MemoryNow();
    const double above = views.Resident - baseline.Resident, heapAbove = views.Heap - baseline.Heap;
    std::printf("after the three views: %.1f MB resident, %.1f above the baseline = %.2f x raw (goal <= 2); "
                "heap %.1f MB, %.1f above the baseline = %.2f x raw; the views alone %.1f MB resident, %.1f heap\n",
                views.Resident, above, above / rawMb, views.Heap, heapAbove, heapAbove / rawMb,
                views.Resident - read.Resident, views.Heap - read.Heap);
    std::printf("against the narrower baseline of an empty window (%.1f MB resident, %.1f MB heap): "
                "%.1f MB resident above it (%.2f x raw), %.1f MB heap (%.2f x raw)\n",
                bare.Resident, bare.Heap, views.Resident - bare.Resident, (views.Resident - bare.Resident) / rawMb,
                views.Heap - bare.Heap, (views.Heap - bare.Heap) / rawMb);

    if (runs == 0) {
        std::fflush(stdout);
        _exit(0);
    }
    double worstOfAll = 0;
    auto r1 = Measure("open the extensions view", runs, close, [&] { open(vtExtensions); });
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

    auto rs = Measure("open the speed-dial view", runs, close, [&] { open(vtSpeedDials); });
    worstOfAll = std::max(worstOfAll, rs.second);

    auto r4 = Measure("open the keys view", runs, close, [&] { open(vtFlexButtons); });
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
