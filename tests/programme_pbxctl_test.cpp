// pbxctl backup / restore / diff against the simulated PBX over TCP/IP: a
// backup put back after edits leaves the PBX byte for byte as it was, a backup
// served by pbxsim is the PBX it came from, and a restore that the PBX breaks
// off never claims a table it did not put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "app/Read_all.h"
#include "programme/programme_tables.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/engine_link.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "workbook/workbook.h"

using namespace pbx;
using pbx::test::FileBytes;
using pbx::test::Lines;
using pbx::test::ProgramResult;

namespace {

const char* Password = "1357";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class ProgrammePbxctl : public ::testing::Test {
protected:
    void Begin(int model, const std::string& tag) {
        Model = model;
        Sim = std::make_unique<test::TProgrammedSim>("programme_pbxctl_" + tag, model, 11, Password);
        StartSim();
    }
    void StartSim() { ASSERT_TRUE(Sim->Start()) << Sim->Error(); }
    // Stops the simulator, which saves its programme; the state file's bytes.
    std::string StopSim() {
        EXPECT_EQ(Sim->Stop(), 0) << Sim->Log();
        return FileBytes(Sim->StateFile());
    }
    void TearDown() override { Sim.reset(); }
    ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command, 300000); }
    void CtlOk(const std::vector<std::string>& command) {
        ProgramResult r = Ctl(command);
        ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    }

    // Renames extension record 1 and fills speed dial 5 through workbooks, and
    // gives the first extension's key 2 another function with set-key.
    void ChangeExtensionsKeysAndSpeedDials() {
        const std::string ext = Sim->File("ext.xls"), spd = Sim->File("spd.xls");
        CtlOk({"export", "extensions", ext});
        CtlOk({"export", "speed-dials", spd});
        {
            TWorkbook book;
            book.ReadFromFile(ext);
            book.FirstSheet()->WriteText(2, 2, "Réception");
            book.WriteToFile(ext);
        }
        {
            TWorkbook book;
            book.ReadFromFile(spd);
            book.FirstSheet()->WriteText(6, 1, "Taxi");
            book.FirstSheet()->WriteText(6, 2, "0123456789");
            book.WriteToFile(spd);
        }
        // Where the generated programme has records without a number (model 0)
        // the import reports them as refused and exits 7 after sending the rest:
        // the diff below shows what reached the PBX.
        Ctl({"import", "extensions", ext});
        CtlOk({"import", "speed-dials", spd});
        CtlOk({"set-key", GeneratedExtensionNumber(0), "2", "DSS", GeneratedExtensionNumber(1)});
    }

    int Model = 1;
    std::unique_ptr<test::TProgrammedSim> Sim;
};

// Backup, edits with pbxctl, restore: the simulator's state file is the one it
// saved before the edits, byte for byte; and the backup served by pbxsim shows
// no difference to the backup.
class ProgrammeRoundTrip : public ProgrammePbxctl, public ::testing::WithParamInterface<int> {};

TEST_P(ProgrammeRoundTrip, RestoreUndoesEditsByteForByte) {
    Begin(GetParam(), "round_trip_" + std::to_string(GetParam()));
    const std::string saved = StopSim();
    StartSim();
    const std::string backup = Sim->File("backup.pbxp");
    CtlOk({"backup", backup});

    ChangeExtensionsKeysAndSpeedDials();
    ProgramResult diff = Ctl({"diff", backup, "pbx"});
    EXPECT_EQ(diff.ExitCode, 1) << diff.Err;
    EXPECT_NE(diff.Out.find(": name "), std::string::npos) << diff.Out;
    EXPECT_NE(diff.Out.find("speed dial 5: "), std::string::npos) << diff.Out;
    EXPECT_NE(diff.Out.find(" key 2: "), std::string::npos) << diff.Out;

    ProgramResult restore = Ctl({"restore", backup, "--yes"});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Out << restore.Err;
    const std::vector<std::string> lines = Lines(restore.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Restored ", 0), 0u) << lines.back();
    for (const char* table : {"Extensions", "Speed dials", "Flex buttons"})
        EXPECT_NE(restore.Out.find(std::string(table) + ": restored\n"), std::string::npos) << table << restore.Out;
    EXPECT_TRUE(StopSim() == saved) << "the state file differs from the one saved before the edits";

    // The backup itself, served as a PBX: the simulator takes the model from it.
    test::TSimProcess served({"--password-file", Sim->PasswordFile(), "--state", backup});
    ASSERT_TRUE(served.Start()) << served.Error();
    ProgramResult same = test::RunPbxctl(served.Port(), Model, Sim->PasswordFile(), {"diff", backup, "pbx"}, 300000);
    EXPECT_EQ(same.ExitCode, 0) << same.Out << same.Err;
    EXPECT_EQ(same.Out, "");
    EXPECT_EQ(served.Stop(), 0) << served.Log();
}

INSTANTIATE_TEST_SUITE_P(EveryModel, ProgrammeRoundTrip, ::testing::Range(0, 7));

// A backup names the version of the program that wrote it, the one --version
// prints (with the commit it was built from), not a number fixed in the code.
TEST_F(ProgrammePbxctl, ABackupRecordsTheVersionThatWroteIt) {
    Begin(1, "writer");
    const std::string backup = Sim->File("backup.pbxp");
    CtlOk({"backup", backup});
    const ProgramResult version = Ctl({"--version"});
    ASSERT_EQ(version.ExitCode, 0) << version.Err;
    const std::string prefix = "pbxctl ", built = ", built ";
    ASSERT_EQ(version.Out.rfind(prefix, 0), 0u) << version.Out;
    const std::size_t end = version.Out.find(built);
    ASSERT_NE(end, std::string::npos) << version.Out;
    const std::string shown = version.Out.substr(prefix.size(), end - prefix.size());
    EXPECT_EQ(LoadProgrammeFile(backup).Program, "pbxprog " + shown);
}

TEST_F(ProgrammePbxctl, RestoreOfTheSameProgrammeWritesNothing) {
    Begin(1, TestName());
    const std::string backup = Sim->File("backup.pbxp");
    CtlOk({"backup", backup});
    ProgramResult r = Ctl({"restore", backup});  // no --yes: nothing to ask about
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("nothing to restore"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("Send "), std::string::npos) << r.Out;
}

TEST_F(ProgrammePbxctl, RestoreWithoutConfirmationOffATerminalWritesNothing) {
    Begin(1, TestName());
    const std::string backup = Sim->File("backup.pbxp");
    CtlOk({"backup", backup});
    CtlOk({"set-key", GeneratedExtensionNumber(0), "2", "DSS", GeneratedExtensionNumber(1)});
    ProgramResult r = Ctl({"restore", backup});
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("--yes"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("Send "), std::string::npos) << r.Out;
    EXPECT_EQ(Ctl({"diff", backup, "pbx"}).ExitCode, 1);
}

TEST_F(ProgrammePbxctl, RestoreOfChosenTablesLeavesTheOthers) {
    Begin(5, TestName());
    const std::string backup = Sim->File("backup.pbxp");
    CtlOk({"backup", backup});
    ChangeExtensionsKeysAndSpeedDials();
    ProgramResult r = Ctl({"restore", backup, "--tables", "speed-dials,keys", "--yes"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out.find("Send Extensions"), std::string::npos) << r.Out;
    ProgramResult left = Ctl({"diff", backup, "pbx"});
    EXPECT_EQ(left.ExitCode, 1);
    const std::vector<std::string> lines = Lines(left.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Differences from " + backup + " to the PBX:");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("extension ", 0), 0u) << lines[i];
    EXPECT_EQ(Ctl({"restore", backup, "--tables", "Extensions,nonsense", "--yes"}).ExitCode, 2);
}

// ---- a restore the PBX breaks off


struct FaultCase {
    const char* Name;
    int Model;
    std::string Fault;  // "@frames+N" stands for the N-th frame of the writes
    bool NothingWritten;  // the fault hits the read before any write
};

class RestoreFaults : public ProgrammePbxctl, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RestoreFaults, ReportsWhatWasRestoredAndNeverMore) {
    const FaultCase& c = GetParam();
    Begin(c.Model, std::string("fault_") + c.Name);
    const std::string backup = Sim->File("backup.pbxp"), edited = Sim->File("edited.pbxp");
    CtlOk({"backup", backup});
    ChangeExtensionsKeysAndSpeedDials();
    CtlOk({"backup", edited});
    StopSim();

    std::string fault = c.Fault;
    if (const auto at = fault.find("@frames+"); at != std::string::npos)
        fault = fault.substr(0, at) + "@frame=" +
                std::to_string(test::FramesBeforeWrites(c.Model, Sim->StateFile(), Password) + std::stoul(fault.substr(at + 8)));
    ProgramResult r;
    {
        test::TSimProcess faulty({"--model", std::to_string(c.Model), "--password-file", Sim->PasswordFile(), "--state",
                                  Sim->StateFile(), "--fault", fault});
        ASSERT_TRUE(faulty.Start()) << faulty.Error();
        r = test::RunPbxctl(faulty.Port(), c.Model, Sim->PasswordFile(), {"restore", backup, "--yes"}, 300000);
        faulty.Stop();
    }
    SCOPED_TRACE(fault + "\n" + r.Out + r.Err);
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_FALSE(r.TimedOut);
    if (c.NothingWritten) {
        EXPECT_NE(r.Err.find("nothing was written"), std::string::npos);
    }

    // What the PBX holds now, table by table, against what the restore said.
    StartSim();
    test::TPbxTables now(c.Model, Sim->Port(), Password);
    const TProgrammeFile wanted = LoadProgrammeFile(backup), before = LoadProgrammeFile(edited);
    int restored = 0;
    for (const auto& table : ProgrammeTables(now.Registry, c.Model)) {
        const bool reported = r.Out.find(table.Name + ": restored\n") != std::string::npos;
        const bool unsent = r.Out.find(table.Name + ": not sent\n") != std::string::npos;
        restored += reported;
        if (reported) {
            EXPECT_TRUE(TableMatchesFile(table, wanted)) << table.Name << " reported restored but differs";
        }
        if (unsent || c.NothingWritten) {
            EXPECT_TRUE(TableMatchesFile(table, before)) << table.Name << " changed unsent";
        }
    }
    EXPECT_LT(restored, 3);
    if (!c.NothingWritten) {
        EXPECT_NE(r.Out.find("Restore incomplete: "), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RestoreFaults,
    ::testing::Values(FaultCase{"keys_write_refused", 5, "refusewrite@block=43080100", false},
                      FaultCase{"speed_dial_write_wrong_ack", 1, "wrongack@block=42010400", false},
                      FaultCase{"silent_at_first_write", 5, "silence@frames+1", false},
                      FaultCase{"silent_inside_writes", 5, "silence@frames+300", false},
                      FaultCase{"silent_later", 1, "silence@frames+40", false},
                      FaultCase{"read_refused", 1, "refuse@block=250A0200", true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// ---- files refused before anything reaches the PBX

TEST(ProgrammeFileRefused, BadFilesAreRefusedBeforeTheLogin) {
    const std::string dir = ::testing::TempDir();
    const std::string pw = dir + "programme_refused.pw";
    std::ofstream(pw) << Password << "\n";
    TProgrammeFile good;
    good.Model = 1;
    for (auto& [id, image] : MakeProgrammeBlocks(1, 3)) good.Blocks[id] = image;
    const ByteString image = EncodeProgrammeFile(good);
    TProgrammeFile other = good;
    other.Model = 5;
    ByteString newer = image;
    newer[9] = 2;
    ByteString changed = image;
    changed[image.size() / 2] ^= 0x01;
    TProgrammeFile lacking = good;
    lacking.Blocks.erase(lacking.Blocks.begin());
    struct Case {
        const char* name;
        ByteString bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "empty"},
        {"truncated", image.substr(0, image.size() - 1), "truncated"},
        {"byte changed", changed, "damaged"},
        {"other model", EncodeProgrammeFile(other), "KX-TDE600"},
        {"newer major version", newer, "newer"},
        {"a table's block missing", EncodeProgrammeFile(lacking), "holds no block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "programme_refused.pbxp";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        // Port 1 has no PBX: a command that tried to connect would fail with exit 4.
        ProgramResult r = test::RunPbxctl(1, 1, pw, {"restore", path, "--yes"}, 20000);
        EXPECT_EQ(r.ExitCode, 3) << r.Out << r.Err;
        EXPECT_NE(r.Err.find(path), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("nothing was sent to the PBX"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
        std::remove(path.c_str());
    }
    std::remove(pw.c_str());
}

}  // namespace
