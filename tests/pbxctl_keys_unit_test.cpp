// pbxctl restore of keys and dial strings against pbxsim over a socket: what
// it prints of the keys when a write of the unit fails, and what a restore of
// the dial strings alone leaves, each against what the PBX holds afterwards.
#include <gtest/gtest.h>

#include "flexbuttons/send_keys.h"
#include "programme/programme_file.h"
#include "simulator/PbxProgramme.h"
#include "support/keys_unit_programme.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"

namespace pbx {
namespace {

const char* const kPassword = "2468";
constexpr int kModel = 5;

class PbxctlKeysUnit : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Sim = std::make_unique<test::TProgrammedSim>("pbxctl_keys_unit_" + tag, kModel, 11, kPassword);
        Before = LoadProgrammeFile(Sim->StateFile()).Blocks;
        // The file names the PBX it was read from, as a backup does.
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        const std::string identity = Sim->File("identity.pbxp");
        ASSERT_EQ(Sim->Ctl({"backup", identity}, 60000).ExitCode, 0);
        Sim->Stop();
        TProgrammeFile file = LoadProgrammeFile(identity);
        file.Blocks = test::FileWithMovedKeys(Before, kModel);
        File = Sim->File("file.pbxp");
        SaveProgrammeFile(file, File);
    }

    // The restore with pbxsim's extra arguments; the PBX's keys and strings afterwards.
    TKeysState Restore(const std::vector<std::string>& args, const std::vector<std::string>& sim, test::ProgramResult& r) {
        EXPECT_TRUE(Sim->Start(sim)) << Sim->Error();
        std::vector<std::string> command{"restore", File, "--yes"};
        command.insert(command.end(), args.begin(), args.end());
        r = Sim->Ctl(command, 120000);
        Sim->Stop();
        return test::UnitOf(LoadProgrammeFile(Sim->StateFile()).Blocks, kModel);
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    test::TBlocks Before;
    std::string File;
};

TEST_F(PbxctlKeysUnit, ARefusedKeysWriteSaysWhatTheKeysDialAsThePbxHoldsThem) {
    const TKeysState before = test::UnitOf(Before, kModel);
    const TKeysState wanted = test::UnitOf(test::FileWithMovedKeys(Before, kModel), kModel);
    // Write 2 is the keys pointed at the free slot that holds a moved number.
    test::ProgramResult r;
    const TKeysState after = Restore({}, {"--fault", "refusewrite@write=2"}, r);
    SCOPED_TRACE(r.All());
    EXPECT_EQ(r.ExitCode, 7);  // the first strings write is stored, the rest not
    TKeysSendResult held;
    held.Known = after;
    EXPECT_TRUE(KeysDiallingOther(before, wanted, held).empty());
    EXPECT_TRUE(KeysChangedFromBefore(before, held).empty());
    EXPECT_NE(r.Out.find("Keys: every key dials what it dialled before the restore."), std::string::npos);
    EXPECT_NE(r.Out.find("No key dials a number that is neither its own before the restore nor the file's."),
              std::string::npos);
    EXPECT_NE(r.Out.find("Dial strings: not restored: only its first writes went"), std::string::npos);
}

TEST_F(PbxctlKeysUnit, DialStringsAloneLeaveTheStringsOfKeysThatStay) {
    const TKeysState before = test::UnitOf(Before, kModel);
    test::ProgramResult r;
    const TKeysState after = Restore({"--tables", "dial-strings"}, {}, r);
    SCOPED_TRACE(r.All());
    EXPECT_EQ(r.ExitCode, 7);
    // Two slots keys on the PBX dial from (the file changes one and empties the other), named and left.
    std::size_t named = 0;
    for (std::size_t at = r.Out.find("Not restored: dial string "); at != std::string::npos;
         at = r.Out.find("Not restored: dial string ", at + 1))
        ++named;
    EXPECT_EQ(named, 2u);
    EXPECT_NE(r.Out.find("2 dial string(s) were left as the PBX holds them"), std::string::npos);
    TKeysSendResult held;
    held.Known = after;
    EXPECT_TRUE(KeysChangedFromBefore(before, held).empty()) << "a key staying on the PBX dials another number";
    EXPECT_NE(after.Strings, before.Strings) << "the string no key dials from was not written";
}

}  // namespace
}  // namespace pbx
