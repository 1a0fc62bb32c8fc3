// The recovery file is written at every edit, so its cost is that of one
// edit. Model 5 (1352 extensions, 84 keys each), with a typical session's
// unsent edits (40 extension names, 30 speed dials, the keys of 20
// extensions): collecting the edits from every table (each working record
// hashed against the PBX's image) and writing the file (synced to disk),
// against the reference of saving the whole programme as a programme file
// (what keeping full blocks would cost). Goal: one edit's write at most
// 0.5 x the whole programme's save, and under 50 ms (an edit must not wait
// noticeably for it).
//
//   build/bench/recovery_bench [runs]   (default 20)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_tables.h"
#include "programme/recovery_file.h"
#include "simulator/programme_generator.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"

using namespace pbx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kModel = 5;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    TProgrammeFile file;
    file.Model = kModel;
    file.Blocks = MakeProgrammeBlocks(kModel, 3);
    const TProgrammeFile whole = file;
    TOfflineProgramme p(std::move(file), "generated");
    TTableRegistry& r = p.Registry();
    for (const TProgrammeTable& t : ProgrammeTables(r, kModel)) {
        t.Table->RememberPbxImage(true);
        t.Table->BeginEdit();
    }
    for (int i = 0; i < 40; ++i) r.ExtParameters->SetExtName(i * 30, "Edited " + std::to_string(i));
    for (int i = 0; i < 30; ++i) r.SpeedDials->SetSpeedDial(i * 7, "0301" + std::to_string(i), "Edited");
    for (int slot = 0; slot < 20; ++slot)
        for (int key = 1; key <= 84; key += 5) {
            TFBFbinData rec;
            r.FlexButtons->GetButtonInSlot(slot * 60, key, rec);
            rec.ParamB ^= 1;
            r.FlexButtons->SetButtonInSlot(slot * 60, key, rec);
        }
    const TPbxIdentity pbx{kModel, "192.168.0.10:35300", Bytes({1, 2, 3}), "PSM 1.0"};
    const std::string folder = "/tmp";
    const std::string path = RecoveryFilePath(folder, kModel, "bench " + std::to_string(::getpid()));
    const std::string wholePath = "/tmp/recovery_bench_" + std::to_string(::getpid()) + ".pbxp";

    double bestEdit = 1e9, bestCollect = 1e9, bestWhole = 1e9, bestHash = 1e9;
    std::size_t records = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const TUnsentEdits edits = CollectUnsentEdits(r, pbx);
        bestCollect = std::min(bestCollect, Ms(start));
        WriteRecoveryFile(path, edits);
        bestEdit = std::min(bestEdit, Ms(start));
        records = static_cast<std::size_t>(edits.RecordCount());
        // What hashing every record of the programme costs on its own (the floor of a collect).
        start = Clock::now();
        uint64_t sum = 0;
        for (const auto& [id, image] : whole.Blocks)
            for (std::size_t at = 0; at < image.size(); at += 576) sum += StableRecordHash(std::string_view(image).substr(at, 576));
        bestHash = std::min(bestHash, Ms(start));
        if (sum == 42) std::printf(" ");
        start = Clock::now();
        SaveProgrammeFile(whole, wholePath);
        bestWhole = std::min(bestWhole, Ms(start));
    }
    const auto size = [](const std::string& f) {
        FILE* in = std::fopen(f.c_str(), "rb");
        if (in == nullptr) return 0L;
        std::fseek(in, 0, SEEK_END);
        const long n = std::ftell(in);
        std::fclose(in);
        return n;
    };
    std::printf("model %d, %zu changed image records, best of %d runs:\n", kModel, records, runs);
    std::printf("  one edit: collect %.2f ms, collect + write %.2f ms, file %ld bytes\n", bestCollect, bestEdit,
                size(path));
    std::printf("  hashing the whole programme in 576-byte records: %.2f ms\n", bestHash);
    std::printf("  reference, the whole programme saved: %.2f ms, file %ld bytes\n", bestWhole, size(wholePath));
    const double ratio = bestEdit / bestWhole;
    const bool met = ratio <= 0.5 && bestEdit < 50;
    std::printf("  ratio %.3f (goal at most 0.5, and under 50 ms): %s\n", ratio, met ? "met" : "NOT met");
    RemoveRecoveryFile(path);
    std::remove(wholePath.c_str());
    return met ? 0 : 1;
}
