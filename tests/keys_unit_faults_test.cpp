// The keys and their dial strings written as one unit, broken off at every
// write by every way a write can end badly: the PBX refusing it, falling
// silent, acknowledging it wrongly, the link dropped, the user stopping. A
// fresh read afterwards must show no key dialling a number that is neither
// its own before the command nor the file's, and what the command said of the
// keys must match what the PBX holds.
//
// The file differs from the PBX in the ways that make the order matter: a key
// moves into the slot of a key that goes (whose string the file changes), a
// new key takes a free slot, and a key that goes leaves a string the file
// empties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/keys_unit.h"
#include "programme/live_programme.h"
#include "programme/programme_differences.h"
#include "programme/programme_restore.h"
#include "programme/programme_tables.h"
#include "simulator/PbxFaults.h"
#include "simulator/PbxProgramme.h"
#include "support/engine_link.h"
#include "support/keys_unit_programme.h"
#include "support/programme_edits.h"
#include "support/temp_folder.h"
#include "tables/pbx_data_dial_strings.h"

namespace pbx {
namespace {

const char* const kPassword = "8052";
// A silent PBX is given up on quickly, yet not so quickly that a reply late
// on a loaded machine (the sanitizer build, four tests on two cores: one
// model-5 read timed out at 400 ms) reads as a silent PBX.
constexpr int kTimeoutMs = 1200;

enum class TCommand { Restore, RestoreKeys, RestoreDialStrings, ImportKeys, RestoreChecked };
enum class TFault { Refused, Silent, WrongAck, Dropped, Stopped };

const char* CommandName(TCommand c) {
    switch (c) {
        case TCommand::Restore: return "restore";
        case TCommand::RestoreKeys: return "restore_keys";
        case TCommand::RestoreDialStrings: return "restore_dial_strings";
        case TCommand::ImportKeys: return "import_keys";
        case TCommand::RestoreChecked: return "restore_checked_changes";
    }
    return "";
}

const char* FaultName(TFault f) {
    switch (f) {
        case TFault::Refused: return "refusewrite";
        case TFault::Silent: return "silencewrite";
        case TFault::WrongAck: return "wrongack";
        case TFault::Dropped: return "drop";
        case TFault::Stopped: return "stop";
    }
    return "";
}

struct TCase {
    TCommand Command;
    int Model;
    TFault Fault;
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << CommandName(c.Command) << " model " << c.Model << " " << FaultName(c.Fault);
}

using test::FileWithMovedKeys;
using test::ProgrammeOf;
using test::TBlocks;
using test::UnitOf;

// One run of a command against a PBX holding `before`, the fault at write `step`.
struct TRun {
    std::vector<std::string> Lines;  // what the command said of the keys
    TKeysState Fresh;                // the PBX's keys and strings, read again afterwards
    uint64_t Writes = 0;             // write requests the PBX received
    bool Complete = false;
};

class KeysUnitFaults : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        const int model = GetParam().Model;
        Before = test::GeneratedProgramme(model, 11).Blocks;
        File = FileWithMovedKeys(Before, model);
        if (GetParam().Command == TCommand::ImportKeys) {
            // The file's keys as a workbook, as pbxctl export keys writes it.
            Workbook = Folder.File("keys.xls");
            TOfflineProgramme offline(ProgrammeOf(File, model), "file");
            SaveFlexButtonsWorkbook(offline.Registry(), Workbook);
        }
    }

    TRun Run(std::optional<int> step) {
        const TCase& c = GetParam();
        TPbxEngineSettings settings;
        settings.Model = c.Model;
        settings.Password = kPassword;
        if (step && c.Fault != TFault::Stopped)
            settings.Faults.push_back(ParseFault(std::string(FaultName(c.Fault)) + "@write=" + std::to_string(*step)));
        TPbxProgramme programme;
        for (const auto& [id, image] : Before) programme.Set(id, image);
        test::TInProcessPbx pbx(settings, programme);
        const auto writes = [&pbx] { return pbx.WithEngine([](TPbxEngine& e) { return e.WritesReceived(); }); };
        // The user stops as write `step` is about to begin.
        const auto stop = [&] { return step && c.Fault == TFault::Stopped && writes() + 1 >= static_cast<uint64_t>(*step); };
        TRun run;
        {
            TKXTDAcomm comm;
            comm.PbxModel = c.Model;
            pbx.Install(comm, kTimeoutMs);
            EXPECT_EQ(comm.Connect(kPassword, chLan), crConnected);
            TLiveProgramme live(comm);
            EXPECT_TRUE(live.Read({}));
            run = Send(live, stop);
            comm.Disconnect();
        }
        run.Writes = writes();
        TKXTDAcomm fresh;
        fresh.PbxModel = c.Model;
        pbx.Install(fresh, 2000);
        EXPECT_EQ(fresh.Connect(kPassword, chLan), crConnected);
        TLiveProgramme live(fresh);
        EXPECT_TRUE(live.Read({}));
        run.Fresh = KeysStateOf(live.Registry);
        fresh.Disconnect();
        return run;
    }

    TRun Send(TLiveProgramme& live, const std::function<bool()>& stop) {
        const TCase& c = GetParam();
        const TProgrammeFile file = ProgrammeOf(File, c.Model);
        TRun run;
        if (c.Command == TCommand::ImportKeys) {
            TTableRegistry& r = live.Registry;
            const TKeysState before = KeysStateOf(r);
            r.FlexButtons->BeginEdit();
            r.DialStrings->BeginEdit();
            std::vector<std::string> errors;
            LoadFlexButtonsWorkbook(r, Workbook, errors);
            EXPECT_TRUE(errors.empty()) << errors.front();
            r.FlexButtons->CommitEdit();
            r.DialStrings->CommitEdit();
            const TStopAtRequests stopping(live.Comm, stop);
            const TKeysUnitSend send = SendKeysUnit(r, before, [](std::string_view caption, TPbxBaseData& table,
                                                                  const std::vector<ByteString>& held) {
                return WriteTable(table, std::string(caption.substr(0, caption.find(".."))), held);
            });
            run.Lines = KeysUnitLines(send, r, "the send", "their new number");
            ImportTarget = send.Target;
            run.Complete = send.Complete();
            return run;
        }
        std::optional<TRestore> restore;
        std::optional<TProgrammeDifferences> differences;
        switch (c.Command) {
            case TCommand::Restore: restore.emplace(live, file, "file", std::vector<std::string>{}); break;
            case TCommand::RestoreKeys: restore.emplace(live, file, "file", std::vector<std::string>{"Flex buttons"}); break;
            case TCommand::RestoreDialStrings:
                restore.emplace(live, file, "file", std::vector<std::string>{"Dial strings"});
                break;
            default:
                differences.emplace(live.Capture(), "the PBX", file, "file");
                restore.emplace(live, *differences);
                break;
        }
        const std::vector<TRestoreOutcome> outcomes = restore->Write({nullptr, stop});
        run.Lines = restore->KeysLines();
        run.Complete = RestoreComplete(outcomes);
        if (c.Command == TCommand::RestoreDialStrings) {
            // The strings that keys staying on the PBX dial from are named and left.
            EXPECT_EQ(restore->HeldBack().size(), 2u);
        }
        return run;
    }

    // What the keys dial in the file (for a restore of the strings alone, the
    // keys stay: what the file gives them is still measured by the file); for
    // an import, what the workbook gave them as loaded.
    TKeysState Wanted() const {
        return GetParam().Command == TCommand::ImportKeys ? ImportTarget : UnitOf(File, GetParam().Model);
    }

    test::TempFolder Folder;
    TBlocks Before, File;
    std::string Workbook;
    TKeysState ImportTarget;
};

// The count in "Keys that now dial ... (N): ...", or 0 for the line that says every key dials as before.
std::optional<std::size_t> CountSaid(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) != 0) continue;
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(\((\d+)\):)"))) return std::stoul(m[1]);
        return 0;
    }
    return std::nullopt;
}

TEST_P(KeysUnitFaults, NoKeyEverDialsANumberNobodyGaveIt) {
    const TCase& c = GetParam();
    const int model = c.Model;
    const TKeysState before = UnitOf(Before, model);

    // Without a fault: every write goes, and the PBX holds what was sent.
    const TRun clean = Run(std::nullopt);
    const TKeysState wanted = Wanted();
    ASSERT_TRUE(clean.Complete);
    EXPECT_TRUE(clean.Lines.empty());
    TKeysSendResult seen;
    seen.Known = clean.Fresh;
    EXPECT_TRUE(KeysDiallingOther(before, wanted, seen).empty());
    if (c.Command == TCommand::RestoreKeys) {
        // The slots only the keys that went dialled from are free again, for the next key that needs one.
        std::set<int> kept;
        for (int i = 0; i < 4; ++i)
            for (int b = 1; b <= 36; ++b)
                if (const int s = DialStringSlotOf(wanted.Keys, {i, b}); s >= 0) kept.insert(s);
        int freed = 0;
        for (int i = 0; i < 4; ++i)
            for (int b = 1; b <= 36; ++b) {
                const int s = DialStringSlotOf(before.Keys, {i, b});
                if (s < 0 || kept.count(s)) continue;
                EXPECT_EQ(static_cast<unsigned char>(clean.Fresh.Strings.at(static_cast<std::size_t>(s) * 36)), 0u)
                    << "dial string " << s << " of a key that went is left on the PBX";
                ++freed;
            }
        EXPECT_GE(freed, 2);
    }
    const uint64_t steps = clean.Writes;
    ASSERT_GE(steps, 1u);
    if (c.Command == TCommand::Restore || c.Command == TCommand::RestoreKeys) {
        EXPECT_EQ(steps, 5u);
    }

    for (uint64_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("fault at write " + std::to_string(step) + " of " + std::to_string(steps));
        const TRun run = Run(static_cast<int>(step));
        std::string said;
        for (const std::string& line : run.Lines) said += line + "\n";
        SCOPED_TRACE(said);
        TKeysSendResult now;
        now.Known = run.Fresh;
        // The fresh read: every key dials its own number or the file's.
        const std::vector<TKeyPosition> other = KeysDiallingOther(before, wanted, now);
        EXPECT_TRUE(other.empty()) << other.size() << " keys dial a number nobody gave them, the first: extension slot "
                                   << other.front().Slot << " key " << other.front().Key;
        if (run.Complete) continue;  // e.g. a wrong acknowledgement that read back whole
        if (run.Lines.empty()) {
            // Stopped before the keys and dial strings were begun: nothing of them changed.
            EXPECT_TRUE(KeysChangedFromBefore(before, now).empty());
            continue;
        }
        // What was said: no key dials a number that is neither ...
        ASSERT_EQ(run.Lines.size(), 2u);
        EXPECT_EQ(run.Lines[1].rfind("No key dials a number that is neither", 0), 0u);
        // ... and the keys that now dial another number than before, counted as the PBX holds them.
        const std::size_t changed = KeysChangedFromBefore(before, now).size();
        const bool may = run.Lines[0].find(" may ") != std::string::npos;
        const auto count = run.Lines[0].rfind("Keys: every key", 0) == 0 ? std::optional<std::size_t>(0)
                                                                          : CountSaid(run.Lines, "Keys that");
        ASSERT_TRUE(count.has_value()) << run.Lines[0];
        if (may) {
            EXPECT_GE(*count, changed);
        } else {
            EXPECT_EQ(*count, changed);
        }
    }
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    for (TCommand command : {TCommand::Restore, TCommand::RestoreKeys, TCommand::RestoreDialStrings, TCommand::ImportKeys,
                             TCommand::RestoreChecked})
        for (int model : {1, 5})
            for (TFault fault : {TFault::Refused, TFault::Silent, TFault::WrongAck, TFault::Dropped, TFault::Stopped})
                cases.push_back({command, model, fault});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    return std::string(CommandName(info.param.Command)) + "_model" + std::to_string(info.param.Model) + "_" +
           FaultName(info.param.Fault);
}

INSTANTIATE_TEST_SUITE_P(EveryWriteStep, KeysUnitFaults, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace pbx
