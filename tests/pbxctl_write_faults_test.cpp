// Every command that writes, against a PBX whose write goes wrong: silence
// where the acknowledgement is due, a wrong acknowledgement, the link dropped
// at the first write frame. What pbxctl says (its message and exit status)
// must agree with what the PBX holds afterwards: 0 every change stored, 8
// nothing stored, 3 stored in part, 9 unknown. "not sent" and "keeps what it
// held" are never said of a write that went.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/Read_all.h"
#include "programme/programme_file.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::ProgramResult;

const char* const kPassword = "2468";

enum class TCommand { SetKey, ImportExtensions, ImportSpeedDials, ImportKeys, Restore };

const char* CommandName(TCommand c) {
    switch (c) {
        case TCommand::SetKey: return "set_key";
        case TCommand::ImportExtensions: return "import_extensions";
        case TCommand::ImportSpeedDials: return "import_speed_dials";
        case TCommand::ImportKeys: return "import_keys";
        case TCommand::Restore: return "restore";
    }
    return "";
}

// The block each command writes (the fault's trigger), by model.
std::string WrittenBlock(TCommand c) {
    switch (c) {
        case TCommand::ImportExtensions: return "250A0101";  // the COS block (both models)
        case TCommand::ImportSpeedDials: return "42010400";
        default: return "43080100";  // the keys
    }
}

struct TFaultRow {
    TCommand Command;
    int Model;
    std::string Kind;  // silencewrite, wrongack, drop
};

void PrintTo(const TFaultRow& r, std::ostream* os) { *os << CommandName(r.Command) << " model " << r.Model << " " << r.Kind; }


class PbxctlWriteFaults : public ::testing::TestWithParam<TFaultRow> {
protected:
    void SetUp() override {
        const TFaultRow& row = GetParam();
        Sim = std::make_unique<test::TProgrammedSim>(std::string("write_faults_") + CommandName(row.Command) + "_" +
                                                         std::to_string(row.Model) + "_" + row.Kind,
                                                     row.Model, 5, kPassword);
        Ext = GeneratedExtensionNumber(0);
        Other = GeneratedExtensionNumber(1);
    }

    // A copy of the original programme as a PBX; runs `command` against it
    // with the extra pbxsim arguments; the programme the PBX holds afterwards.
    std::map<ByteString, ByteString> RunOnCopy(const std::vector<std::string>& command,
                                               const std::vector<std::string>& simArgs, ProgramResult* result) {
        const std::string state = Sim->File("run.state");
        std::filesystem::copy_file(Sim->StateFile(), state, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args{"--model", std::to_string(GetParam().Model), "--password-file",
                                      Sim->PasswordFile(), "--state", state};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        test::TSimProcess sim(args);
        EXPECT_TRUE(sim.Start()) << sim.Error();
        *result = test::RunPbxctl(sim.Port(), GetParam().Model, Sim->PasswordFile(), command, 120000);
        EXPECT_EQ(sim.Stop(), 0) << sim.Log();
        return LoadProgrammeFile(state).Blocks;
    }

    // The inputs of the command (workbooks, a programme file), made against
    // a fault-free copy of the PBX; the command line.
    std::vector<std::string> Prepare() {
        const int model = GetParam().Model;
        ProgramResult r;
        switch (GetParam().Command) {
            case TCommand::SetKey: return {"set-key", Ext, "1", "DSS", Other};
            case TCommand::ImportExtensions: {
                const std::string file = Sim->File("ext.xls");
                RunOnCopy({"export", "extensions", file}, {}, &r);
                EXPECT_EQ(r.ExitCode, 0) << r.All();
                TWorkbook book;
                book.ReadFromFile(file);
                // Only the COS of record 1 changes: the write goes to the COS block alone.
                const std::string cos = book.FirstSheet()->ReadAsText(2, 3);
                book.FirstSheet()->WriteText(2, 3, cos == "7" ? "8" : "7");
                book.WriteToFile(file);
                return {"import", "extensions", file};
            }
            case TCommand::ImportSpeedDials: {
                const std::string file = Sim->File("spd.xls");
                RunOnCopy({"export", "speed-dials", file}, {}, &r);
                EXPECT_EQ(r.ExitCode, 0) << r.All();
                TWorkbook book;
                book.ReadFromFile(file);
                book.FirstSheet()->WriteText(6, 1, "Taxi");
                book.FirstSheet()->WriteText(6, 2, "0123456789");
                book.WriteToFile(file);
                return {"import", "speed-dials", file};
            }
            case TCommand::ImportKeys: {
                const std::string file = Sim->File("keys.xls");
                TWorkbook book;
                TWorksheet& sheet = book.AddSheet(Ext);
                sheet.WriteText(0, 0, "Btn");
                sheet.WriteNumber(1, 0, 1);
                const std::vector<std::string> cells{"DSS", Other, "", "", "", model >= 4 ? "Desk" : ""};
                for (std::size_t c = 0; c < cells.size(); ++c) sheet.WriteText(1, static_cast<uint32_t>(c + 1), cells[c]);
                book.WriteToFile(file);
                return {"import", "keys", file};
            }
            case TCommand::Restore: {
                // A programme whose keys differ: the PBX after the set-key above.
                const std::string file = Sim->File("target.pbxp");
                TProgrammeFile programme = LoadProgrammeFile(Sim->StateFile());
                programme.Blocks = RunOnCopy({"set-key", Ext, "1", "DSS", Other}, {}, &r);
                EXPECT_EQ(r.ExitCode, 0) << r.All();
                // The file names the PBX it was read from, as a backup does.
                ProgramResult info;
                RunOnCopy({"backup", Sim->File("identity.pbxp")}, {}, &info);
                const TProgrammeFile identity = LoadProgrammeFile(Sim->File("identity.pbxp"));
                programme.Model = model;
                programme.PbxTypeReply = identity.PbxTypeReply;
                programme.FirmwareText = identity.FirmwareText;
                SaveProgrammeFile(programme, file);
                return {"restore", file, "--yes"};
            }
        }
        return {};
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::string Ext, Other;
};

TEST_P(PbxctlWriteFaults, WhatIsSaidIsWhatThePbxHolds) {
    const TFaultRow& row = GetParam();
    const std::vector<std::string> command = Prepare();
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::map<ByteString, ByteString> before = LoadProgrammeFile(Sim->StateFile()).Blocks;

    // What the PBX holds when the same command meets no fault.
    ProgramResult clean;
    const std::map<ByteString, ByteString> intended = RunOnCopy(command, {}, &clean);
    ASSERT_EQ(clean.ExitCode, 0) << clean.All();
    ASSERT_NE(intended, before) << "the command changes nothing: no write to break";

    std::string fault = row.Kind + "@block=" + WrittenBlock(row.Command);
    if (row.Kind == "drop") fault = "drop@frame=" + std::to_string(test::FramesBeforeWrites(row.Model, Sim->StateFile(), kPassword) + 1);
    // A reply spoilt on the line, at the first write's first acknowledgement.
    const bool damaged = row.Kind == "checksum" || row.Kind == "stray";
    if (damaged) fault = row.Kind + "@write=1";
    ProgramResult r;
    const std::map<ByteString, ByteString> held = RunOnCopy(command, {"--fault", fault}, &r);
    SCOPED_TRACE(fault + "\nexit " + std::to_string(r.ExitCode) + "\n" + r.Out + r.Err);
    EXPECT_FALSE(r.TimedOut);

    // The write that met the fault is never said to be unsent or kept.
    EXPECT_EQ(r.All().find("nothing was sent"), std::string::npos);
    EXPECT_EQ(r.All().find("keeps what it held"), std::string::npos);
    EXPECT_EQ(r.All().find("keeps its keys"), std::string::npos);
    EXPECT_EQ(r.All().find("may now be partly written"), std::string::npos);
    switch (r.ExitCode) {
        case 0:
            EXPECT_TRUE(held == intended) << "exit 0, but the PBX does not hold every change";
            break;
        case 8:
            EXPECT_TRUE(held == before) << "exit 8, but the PBX holds a change";
            EXPECT_NE(r.All().find("not stored"), std::string::npos);
            break;
        case 7:
            EXPECT_TRUE(held != before && held != intended) << "exit 7 (partly), but the PBX holds all or nothing";
            EXPECT_NE(r.All().find("partly"), std::string::npos);
            break;
        case 9:
            EXPECT_NE(r.All().find("unknown"), std::string::npos);
            EXPECT_NE(r.All().find("pbxctl diff"), std::string::npos);
            break;
        default: ADD_FAILURE() << "exit " << r.ExitCode << " says nothing about the PBX's state";
    }
    // A damaged acknowledgement is no refusal: the write may have been
    // stored. It is never sent again; what the PBX holds is found by reading
    // back (exit 0 or 8 above), or left unknown (exit 9).
    if (damaged) {
        EXPECT_NE(r.All().find("the PBX did not acknowledge the write"), std::string::npos);
        EXPECT_EQ(r.All().find("repeated after a damaged reply"), std::string::npos);
    }
    // A message naming what the read-back found names it in the user's terms.
    if (r.All().find("read back") != std::string::npos && row.Command != TCommand::ImportSpeedDials &&
        row.Command != TCommand::ImportExtensions) {
        EXPECT_NE(r.All().find("extension " + Ext + " key 1"), std::string::npos);
    }
}

std::vector<TFaultRow> Rows() {
    std::vector<TFaultRow> rows;
    for (TCommand c : {TCommand::SetKey, TCommand::ImportExtensions, TCommand::ImportSpeedDials, TCommand::ImportKeys,
                       TCommand::Restore})
        for (int model : {1, 5})
            for (const char* kind : {"silencewrite", "wrongack", "drop"}) rows.push_back({c, model, kind});
    for (TCommand c : {TCommand::SetKey, TCommand::ImportSpeedDials})
        for (int model : {1, 5})
            for (const char* kind : {"checksum", "stray"}) rows.push_back({c, model, kind});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, PbxctlWriteFaults, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TFaultRow>& info) {
                             return std::string(CommandName(info.param.Command)) + "_model" +
                                    std::to_string(info.param.Model) + "_" + info.param.Kind;
                         });

}  // namespace
}  // namespace pbx
