// Unsent edits put back after the PBX went away and came back, against
// pbxsim: edits in the extensions, the speed dials and the keys; the PBX
// stopped (the next read finds the link lost); its programme changed
// meanwhile; a new login and read; the merge with each choice for the
// conflict; the send; and the PBX's programme afterwards compared, as
// programme files, with the merge expected. A PBX with another type reply
// gets nothing merged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/edit_merge.h"
#include "programme/programme_diff.h"
#include "programme/programme_tables.h"
#include "programme/recovery_file.h"
#include "programme/unsent_edits.h"
#include "protocol/CommKXTDA.h"
#include "protocol/pbx_replies.h"
#include "simulator/PbxProgramme.h"
#include "support/pbxctl_against_sim.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"
#include "views/progress_tracker.h"

namespace pbx::test {
namespace {

const std::string kPassword = "9753";
constexpr int kModel = 5;

// The three kinds of edit, applied the same way to the program's tables and
// to the expected programme.
void MyEdits(TTableRegistry& r) {
    r.ExtParameters->SetExtName(2, "Mine only");
    r.SpeedDials->SetSpeedDial(3, "0111", "Both, mine");
    TFBFbinData key;
    r.FlexButtons->GetButtonInSlot(4, 3, key);
    key.ParamB ^= 0x5;
    r.FlexButtons->SetButtonInSlot(4, 3, key);
}

void PbxEdits(TTableRegistry& r) {
    r.ExtParameters->SetExtName(6, "PBX only");
    r.SpeedDials->SetSpeedDial(3, "0999", "Both, PBX");
    TFBFbinData key;
    r.FlexButtons->GetButtonInSlot(4, 7, key);  // another key of the same extension
    key.ParamB ^= 0x9;
    r.FlexButtons->SetButtonInSlot(4, 7, key);
}

// Changes the programme in pbxsim's state file (pbxsim stopped).
void ChangeState(const std::string& path, const std::function<void(TTableRegistry&)>& change, TProgrammeFile* result) {
    TPbxProgramme state = TPbxProgramme::Load(path);
    TProgrammeFile file = state.ToFile();
    file.Model = kModel;
    TOfflineProgramme tables(file, path);
    change(tables.Registry());
    StoreTables(ProgrammeTables(tables.Registry(), kModel), file);
    if (result != nullptr) *result = file;
    TPbxProgramme::FromFile(file).Save(path);
}

struct Program {
    explicit Program(int port) : List(Comm, Registry) {
        Comm.PbxModel = kModel;
        Comm.IpAddress = "127.0.0.1";
        Comm.IpPort = port;
        Comm.LoginRetryPause = 0;
        Comm.FailedConnectPause = 0;
    }
    bool LogInAndRead(int port) {
        Comm.IpPort = port;
        if (Comm.Connect(kPassword, chLan) != crConnected) return false;
        TProgressTracker progress(&Comm, nullptr);
        return List.ReadAllFresh(progress);
    }
    TPbxIdentity Identity() const { return TPbxIdentity::Of(Comm, "127.0.0.1"); }
    TKXTDAcomm Comm;
    TTableRegistry Registry;
    TRAlist List;
};

class ReconnectMerge : public ::testing::TestWithParam<TMergeChoice> {};

TEST_P(ReconnectMerge, PutsTheEditsBackAndThePbxHoldsTheExpectedMerge) {
    const TMergeChoice choice = GetParam();
    TProgrammedSim sim("reconnect_merge", kModel, 21, kPassword);
    TProgrammeFile original = TPbxProgramme::Load(sim.StateFile()).ToFile();
    original.Model = kModel;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    Program program(sim.Port());
    ASSERT_TRUE(program.LogInAndRead(sim.Port()));
    const TPbxIdentity first = program.Identity();
    for (TPbxBaseData* t : program.List.AllTables()) t->BeginEdit();
    MyEdits(program.Registry);

    // The PBX goes away; a send of the extensions finds the link lost, and
    // leaves the edit in the table (the PBX's old bytes are then known only by
    // their hash).
    sim.Stop();
    program.Registry.ExtParameters->CommitEdit();
    EXPECT_FALSE(program.Registry.ExtParameters->WriteToPBX());
    EXPECT_TRUE(program.Comm.LinkLost());
    const TUnsentEdits edits = CollectUnsentEdits(program.Registry, first);
    std::string names;
    for (const TTableEdits& t : edits.Tables) names += t.Table + " ";
    ASSERT_EQ(edits.RecordCount(), 3) << names;  // one extension record, one speed dial, one key slot
    // They survive the program too.
    const std::string recovery = sim.File("unsent.pbxp");
    WriteRecoveryFile(recovery, edits);

    // Meanwhile the PBX's programme changes.
    ChangeState(sim.StateFile(), PbxEdits, nullptr);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    program.Comm.Disconnect();
    ASSERT_TRUE(program.LogInAndRead(sim.Port()));
    ASSERT_TRUE(program.Identity().SamePbx(first));
    const auto fromFile = LoadRecoveryFile(recovery);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(RecoveryRefusal(*fromFile, program.Identity()), "");

    TEditMerge merge(*fromFile, program.Registry);
    EXPECT_TRUE(merge.Refused().empty());
    ASSERT_EQ(merge.Conflicts().size(), 1u);
    EXPECT_EQ(merge.Conflicts()[0].What, "speed dial 3");
    EXPECT_EQ(merge.Conflicts()[0].Field, "name, number");
    EXPECT_EQ(merge.Conflicts()[0].Mine, "\"Both, mine\", 0111");
    EXPECT_EQ(merge.Conflicts()[0].Pbx, "\"Both, PBX\", 0999");
    merge.Choose(0, choice);
    const std::vector<std::string> changed = merge.Apply(program.Registry);
    EXPECT_EQ(changed.size(), choice == TMergeChoice::Mine ? 3u : 2u);

    // Send as the views do: the working copy becomes the table, then the write.
    for (TPbxBaseData* t : program.List.AllTables()) {
        if (!t->Editing) continue;
        t->CommitEdit();
        EXPECT_TRUE(t->WriteToPBX()) << program.List.TableName(t) << ": " << program.Comm.LastError;
    }
    EXPECT_TRUE(CollectUnsentEdits(program.Registry, program.Identity()).Empty());
    RemoveRecoveryFile(recovery);
    program.Comm.Disconnect();
    sim.Stop();

    // Expected: the PBX's changes with mine on top, the conflict as chosen.
    TOfflineProgramme expectedTables(original, "expected");
    PbxEdits(expectedTables.Registry());
    MyEdits(expectedTables.Registry());
    if (choice == TMergeChoice::Pbx) expectedTables.Registry().SpeedDials->SetSpeedDial(3, "0999", "Both, PBX");
    TProgrammeFile expected = original;
    StoreTables(ProgrammeTables(expectedTables.Registry(), kModel), expected);
    TProgrammeFile actual = TPbxProgramme::Load(sim.StateFile()).ToFile();
    actual.Model = kModel;
    const std::vector<std::string> differences = DiffProgrammes(expected, "expected", actual, "the PBX");
    std::string lines;
    for (const std::string& d : differences) lines += d + "\n";
    EXPECT_TRUE(differences.empty()) << lines;
}

TEST(ReconnectAnotherPbx, MergesNothing) {
    TProgrammedSim sim("reconnect_other", kModel, 21, kPassword);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    Program program(sim.Port());
    ASSERT_TRUE(program.LogInAndRead(sim.Port()));
    const TPbxIdentity first = program.Identity();
    program.Registry.SpeedDials->BeginEdit();
    program.Registry.SpeedDials->SetSpeedDial(3, "0111", "Mine");
    const TUnsentEdits edits = CollectUnsentEdits(program.Registry, first);
    ASSERT_FALSE(edits.Empty());
    program.Comm.Disconnect();
    sim.Stop();
    // Another PBX answers at the same address: its type reply differs.
    TPbxProgramme state = TPbxProgramme::Load(sim.StateFile());
    state.PbxTypeReply = BuildPbxTypeReply(Bytes({0x11, 0x02, 0x00, 0x00, kModel}));
    state.Save(sim.StateFile());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(program.LogInAndRead(sim.Port()));
    EXPECT_EQ(program.Identity().DifferenceFrom(first), "its PBX type reply differs");
    EXPECT_EQ(RecoveryRefusal(edits, program.Identity()),
              "the unsent edits were made on another PBX: its PBX type reply differs");
    // The caller merges nothing: the tables are what that PBX holds.
    EXPECT_TRUE(CollectUnsentEdits(program.Registry, program.Identity()).Empty());
    program.Comm.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Choices, ReconnectMerge, ::testing::Values(TMergeChoice::Mine, TMergeChoice::Pbx),
                         [](const ::testing::TestParamInfo<TMergeChoice>& info) {
                             return std::string(info.param == TMergeChoice::Mine ? "mine" : "the_pbxs");
                         });

}  // namespace
}  // namespace pbx::test
