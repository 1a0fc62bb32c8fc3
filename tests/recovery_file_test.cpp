// The recovery file of unsent edits: it gives back exactly the edits written,
// one file per PBX in the folder given, refuses a damaged file and one of
// another PBX with the reason, leaves the old file whole when a write fails,
// and goes when nothing is left unsent. Edits of the views, edits waiting for
// their tables and the edits of a file not put back yet are united into one
// file without losing any.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "programme/recovery_file.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "tables/pbx_data_SpeedDial.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;

class RecoveryFile : public ::testing::Test {
protected:
    void SetUp() override { Folder = Temp.Path(); }

    // Edits of a generated model-5 programme: names and keys changed, one
    // record whose old bytes were lost to a failed send.
    TUnsentEdits Edits() {
        TProgrammeFile file;
        file.Model = 5;
        file.Blocks = MakeProgrammeBlocks(5, 9);
        TOfflineProgramme p(std::move(file), "generated");
        for (const TProgrammeTable& t : ProgrammeTables(p.Registry(), 5)) t.Table->RememberPbxImage(true);
        TSpeedDials& dials = *p.Registry().SpeedDials;
        dials.BeginEdit();
        dials.SetSpeedDial(3, "0123", "Edited");
        TPbxBaseData& keys = *p.Registry().FlexButtons;
        keys.BeginEdit();
        keys.BlockToChange(0)[7 * 576 + 1] ^= 0x11;
        keys.BlockToChange(2)[2 * 768 + 3] ^= 0x22;
        keys.CommitEdit();
        keys.PbxImage[2].MarkUnsure(2, 1);  // this send failed: the PBX may hold either
        return CollectUnsentEdits(p.Registry(), {5, "192.168.0.10:35300", Bytes({0x02, 0x05, 0x44}), "PSM 1.0"});
    }
    test::TempFolder Temp;
    std::string Folder;
};

TEST_F(RecoveryFile, GivesBackTheEditsWritten) {
    const TUnsentEdits edits = Edits();
    ASSERT_EQ(edits.RecordCount(), 3);
    const std::string path = RecoveryFilePath(Folder, 5, edits.Pbx.Place);
    WriteRecoveryFile(path, edits);
    const auto loaded = LoadRecoveryFile(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Pbx.Model, 5);
    EXPECT_EQ(loaded->Pbx.Place, edits.Pbx.Place);
    EXPECT_EQ(loaded->Pbx.PbxTypeReply, edits.Pbx.PbxTypeReply);
    EXPECT_EQ(loaded->Pbx.FirmwareText, edits.Pbx.FirmwareText);
    EXPECT_EQ(loaded->Tables, edits.Tables);
    const TRecordEdit& unsure = loaded->Find("Flex buttons")->Blocks.back().Records.back();
    EXPECT_TRUE(unsure.BaseUnsure);
    EXPECT_TRUE(unsure.Base.empty());
    // A programme-file reader takes it for a programme file with no blocks.
    EXPECT_TRUE(LoadProgrammeFile(path).Blocks.empty());
    EXPECT_EQ(RecoveryRefusal(*loaded, edits.Pbx), "");
}

TEST_F(RecoveryFile, IsOnePerPbxInTheSettingsFolder) {
    EXPECT_EQ(RecoveryFileName(5, "192.168.0.10:35300"), "pbxprog-recovery KX-TDE600 192.168.0.10-35300.pbxp");
    EXPECT_EQ(RecoveryFileName(4, "/dev/ttyUSB0"), "pbxprog-recovery KX-TDE100-200 -dev-ttyUSB0.pbxp");
    EXPECT_NE(RecoveryFileName(5, "192.168.0.10:35300"), RecoveryFileName(5, "192.168.0.11:35300"));
    EXPECT_NE(RecoveryFileName(5, "USB"), RecoveryFileName(6, "USB"));
    EXPECT_EQ(RecoveryFilePath(Folder, 1, "COM1"), Folder + "/pbxprog-recovery KX-TDA100-200 COM1.pbxp");
    EXPECT_FALSE(LoadRecoveryFile(RecoveryFilePath(Folder, 1, "COM1")).has_value());
}

struct Damage {
    const char* Name;
    void (*Apply)(std::string& bytes);
    const char* Reason;
};

class DamagedRecoveryFile : public RecoveryFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecoveryFile, IsRefusedWithItsReason) {
    const TUnsentEdits edits = Edits();
    const std::string path = RecoveryFilePath(Folder, 5, edits.Pbx.Place);
    WriteRecoveryFile(path, edits);
    std::string bytes = test::FileBytes(path);
    GetParam().Apply(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    try {
        LoadRecoveryFile(path);
        ADD_FAILURE() << "a damaged file was taken";
    } catch (const ERecoveryFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().Reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DamagedRecoveryFile,
    ::testing::Values(
        Damage{"flipped", [](std::string& b) { b[b.size() / 2] ^= 0x40; }, "do not match its integrity check"},
        Damage{"cut", [](std::string& b) { b.resize(b.size() - 100); }, "truncated or damaged"},
        Damage{"empty", [](std::string& b) { b.clear(); }, "the file is empty"},
        Damage{"other", [](std::string& b) { b = "[Connect]\nIPaddr=1.2.3.4\n"; }, "not a PBX programme file"},
        // A whole programme file is not a file of unsent edits.
        Damage{"programme",
               [](std::string& b) {
                   TProgrammeFile p;
                   p.Model = 5;
                   b = EncodeProgrammeFile(p);
               },
               "not a file of unsent edits"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.Name); });

struct OtherPbx {
    const char* Name;
    TPbxIdentity Connected;
    const char* Reason;
};

class RecoveryForAnotherPbx : public RecoveryFile, public ::testing::WithParamInterface<OtherPbx> {};

TEST_P(RecoveryForAnotherPbx, IsRefusedWithItsReason) {
    const TUnsentEdits edits = Edits();
    const std::string path = RecoveryFilePath(Folder, 5, edits.Pbx.Place);
    WriteRecoveryFile(path, edits);
    const auto loaded = LoadRecoveryFile(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(RecoveryRefusal(*loaded, GetParam().Connected),
              std::string("the unsent edits were made on another PBX: ") + GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RecoveryForAnotherPbx,
    ::testing::Values(
        OtherPbx{"type", {5, "192.168.0.10:35300", Bytes({0x02, 0x05, 0x45}), "PSM 1.0"}, "its PBX type reply differs"},
        OtherPbx{"firmware", {5, "192.168.0.10:35300", Bytes({0x02, 0x05, 0x44}), "PSM 2.0"},
                 "its firmware is \"PSM 2.0\" where it was \"PSM 1.0\""},
        OtherPbx{"model", {4, "192.168.0.10:35300", Bytes({0x02, 0x05, 0x44}), "PSM 1.0"},
                 "it is set up as another PBX model"}),
    [](const ::testing::TestParamInfo<OtherPbx>& info) { return std::string(info.param.Name); });

#ifndef _WIN32  // a file size limit on a child process: POSIX only
TEST_F(RecoveryFile, AFailedWriteLeavesTheOldFileWhole) {
    const TUnsentEdits edits = Edits();
    const std::string path = RecoveryFilePath(Folder, 5, edits.Pbx.Place);
    TUnsentEdits small = edits;
    small.Tables.resize(1);
    WriteRecoveryFile(path, small);
    const std::string before = test::FileBytes(path);
    const pid_t pid = fork();
    if (pid == 0) {
        // The file size limit binds root too: the new file cannot be written whole.
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = static_cast<rlim_t>(before.size() + 10);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        try {
            WriteRecoveryFile(path, edits);
        } catch (const ERecoveryFileError& e) {
            _exit(std::string(e.what()).find("the unsent edits could not be saved") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::FileBytes(path), before);
    EXPECT_EQ(LoadRecoveryFile(path)->Tables, small.Tables);
    for (const auto& e : fs::directory_iterator(Folder)) EXPECT_EQ(e.path().string(), path);
}
#endif

TEST_F(RecoveryFile, GoesWhenNothingIsLeftUnsent) {
    const TUnsentEdits edits = Edits();
    const std::string path = RecoveryFilePath(Folder, 5, edits.Pbx.Place);
    WriteRecoveryFile(path, edits);
    ASSERT_TRUE(fs::exists(path));
    TUnsentEdits none = edits;
    none.Tables.clear();
    WriteRecoveryFile(path, none);
    EXPECT_FALSE(fs::exists(path));
    WriteRecoveryFile(path, edits);
    RemoveRecoveryFile(path);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_NO_THROW(RemoveRecoveryFile(path));
}

// What the views hold now (newer) united with what a file kept: a record
// both hold is the views', every other record of either is kept, and the
// file written from the union gives it back whole.
TEST_F(RecoveryFile, UnitingKeepsEveryRecordAndTheNewerEditOfARecordBothHold) {
    const TUnsentEdits kept = Edits();  // speed dial 3, a key slot, a label
    ASSERT_EQ(kept.Tables[0].Table, "Speed dials");
    TUnsentEdits views{kept.Pbx, {kept.Tables[0]}};
    views.Pbx.FirmwareText = "PSM 1.1";
    TBlockEdits& dials = views.Tables[0].Blocks[0];
    ASSERT_EQ(dials.Records.size(), 1u);
    dials.Records[0].Mine[5] ^= 0x01;  // speed dial 3 edited again
    TRecordEdit other = dials.Records[0];
    other.Record = 1;
    dials.Records.push_back(other);  // and speed dial 1

    const TUnsentEdits united = UniteEdits(views, kept);
    EXPECT_EQ(united.Pbx.FirmwareText, "PSM 1.1");
    EXPECT_EQ(united.RecordCount(), 4);
    ASSERT_NE(united.Find("Speed dials"), nullptr);
    const auto& records = united.Find("Speed dials")->Blocks[0].Records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Record, 1);
    EXPECT_EQ(records[1], dials.Records[0]);  // the views' edit of speed dial 3
    ASSERT_NE(united.Find("Flex buttons"), nullptr);
    EXPECT_EQ(united.Find("Flex buttons")->Blocks, kept.Find("Flex buttons")->Blocks);
    // Uniting again, or with nothing, changes nothing; an empty first side takes the file's PBX.
    EXPECT_EQ(UniteEdits(united, kept).Tables, united.Tables);
    const TUnsentEdits fromFileOnly = UniteEdits(TUnsentEdits{}, kept);
    EXPECT_EQ(fromFileOnly.Tables, kept.Tables);
    EXPECT_EQ(fromFileOnly.Pbx.Place, kept.Pbx.Place);

    const std::string path = RecoveryFilePath(Folder, 5, united.Pbx.Place);
    WriteRecoveryFile(path, united);
    EXPECT_EQ(LoadRecoveryFile(path)->Tables, united.Tables);
}

// A block whose layout changed between the two reads (the PBX's block is now
// another size) cannot hold records of both layouts: the newer one's stay.
TEST_F(RecoveryFile, UnitingKeepsTheNewerLayoutOfABlock) {
    const TUnsentEdits kept = Edits();
    TUnsentEdits views{kept.Pbx, {kept.Tables[0]}};
    views.Tables[0].Blocks[0].BaseSize /= 2;
    views.Tables[0].Blocks[0].Records[0].Record = 0;
    const TUnsentEdits united = UniteEdits(views, kept);
    EXPECT_EQ(united.Find("Speed dials")->Blocks, views.Tables[0].Blocks);
    EXPECT_EQ(united.Find("Flex buttons")->Blocks, kept.Find("Flex buttons")->Blocks);
}

}  // namespace
}  // namespace pbx
