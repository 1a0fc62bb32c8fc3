// A PBX of another model whose password is coded alike accepts the login;
// pbxctl must find that it does not hold the model's tables before it writes
// anything, and pbxsim must refuse what its model does not hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "protocol/message_codec.h"
#include "simulator/PbxEngine.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/record_transfers.h"

namespace pbx {
namespace {

using test::TProgrammedSim;

struct TPair {
    int Pbx;    // the model pbxsim is
    int Named;  // the model given with --model
};

std::string PairName(const testing::TestParamInfo<TPair>& info) {
    return "Pbx" + std::to_string(info.param.Pbx) + "Named" + std::to_string(info.param.Named);
}

// Both ways of every pair of models whose password is coded alike.
std::vector<TPair> AlikePairs() {
    std::vector<TPair> pairs;
    const ByteString sample = Bytes({0x31, 0x5B, 0xFF});
    for (int a = 0; a <= 6; ++a)
        for (int b = 0; b <= 6; ++b)
            if (a != b && CodePassword(sample, a) == CodePassword(sample, b)) pairs.push_back({a, b});
    return pairs;
}

TEST(WrongModelPairs, AreTheModelsCodedAlike) {
    // 0, 1 and 3 send the password as typed; 2, 5 and 6 exclusive-or 0x5B; 4 alone inverts it.
    EXPECT_EQ(AlikePairs().size(), 12u);
}

class WrongModel : public testing::TestWithParam<TPair> {
protected:
    void SetUp() override {
        Sim = std::make_unique<TProgrammedSim>("wrongmodel", GetParam().Pbx, 7, "8052");
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    test::ProgramResult Named(const std::vector<std::string>& command) {
        return test::RunPbxctl(Sim->Port(), GetParam().Named, Sim->PasswordFile(), command, 60000);
    }
    std::string Message() const {
        return "the PBX does not hold the tables of " + std::string(PbxModelText(GetParam().Named)) + ": is the model right?";
    }
    std::unique_ptr<TProgrammedSim> Sim;
};

TEST_P(WrongModel, BackupDiffAndRestoreStopBeforeWriting) {
    const std::string held = test::FileBytes(Sim->StateFile());
    // The right model reads it: the file to compare and restore.
    const std::string good = Sim->File("good.pbxp");
    ASSERT_EQ(test::RunPbxctl(Sim->Port(), GetParam().Pbx, Sim->PasswordFile(), {"backup", good}, 60000).ExitCode, 0);

    const std::string wrong = Sim->File("wrong.pbxp");
    const auto backup = Named({"backup", wrong});
    EXPECT_EQ(backup.ExitCode, 6) << backup.All();
    EXPECT_NE(backup.Err.find(Message()), std::string::npos) << backup.All();
    EXPECT_FALSE(std::filesystem::exists(wrong));

    const auto diff = Named({"diff", good, "pbx"});
    EXPECT_EQ(diff.ExitCode, 6) << diff.All();
    EXPECT_NE(diff.Err.find(Message()), std::string::npos) << diff.All();
    EXPECT_EQ(diff.Out.find("differ"), std::string::npos) << diff.All();

    // Every other command that reads ends the same way.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"read-all"}, {"show", "extensions"}}) {
        const auto r = Named(command);
        EXPECT_EQ(r.ExitCode, 6) << command[0] << "\n" << r.All();
        EXPECT_NE(r.Err.find(Message()), std::string::npos) << r.All();
    }

    // A programme of the named model, let through the type check.
    TProgrammeFile other;
    other.Model = GetParam().Named;
    other.Blocks = MakeProgrammeBlocks(GetParam().Named, 3);
    other.PbxTypeReply = Bytes({0x03, 0x01, 0x00, 0x05, 0x11, 0x01, 0x00, 0x00, 0x00});
    const std::string path = Sim->File("other.pbxp");
    SaveProgrammeFile(other, path);
    const auto restore = Named({"restore", path, "--other-pbx", "--yes"});
    EXPECT_EQ(restore.ExitCode, 6) << restore.All();
    EXPECT_NE(restore.Err.find(Message()), std::string::npos) << restore.All();

    // The PBX holds what it held: its state saved at the end is the file it began with.
    EXPECT_EQ(Sim->Stop(), 0);
    EXPECT_TRUE(test::FileBytes(Sim->StateFile()) == held) << "the PBX's programme changed";
}

INSTANTIATE_TEST_SUITE_P(AlikeCodedModels, WrongModel, testing::ValuesIn(AlikePairs()), PairName);

// ---- pbxsim refuses what its model does not hold

struct TEngineRun {
    explicit TEngineRun(int model) {
        TPbxEngineSettings settings;
        settings.Model = model;
        Programme.Blocks = MakeProgrammeBlocks(model, 1);
        Engine = std::make_unique<TPbxEngine>(Programme, settings, [this](const ByteString& b) { Out += b; });
        Engine->Receive(FrameForLink(LoginFrame(CodePassword("8052", model)), false, true));
        Out.clear();
    }
    TPbxProgramme Programme;
    std::unique_ptr<TPbxEngine> Engine;
    ByteString Out;
};

// The data bytes of the block read reply frames the engine sent (TCP framing).
std::size_t ReadData(const ByteString& out) {
    std::size_t total = 0;
    for (std::size_t at = 0; at + 2 <= out.size();) {
        const std::size_t n = (std::size_t{ByteAt(out, at)} << 8) | ByteAt(out, at + 1);
        total += ExtractData_read(out.substr(at + 2, n)).Length;
        at += 2 + n;
    }
    return total;
}

TEST(SimulatedModel, RefusesAForeignBlockAndRecordsOfAnotherSizeOrBeyondItsTable) {
    // Model 2 has no keys above 36: the block of models 4 to 6 gets the short answer.
    TEngineRun run(2);
    run.Engine->Receive(FrameForLink(WholeBlockReadRequest(Bytes({0xC4, 0x03, 0x01, 0x01})), false, true));
    EXPECT_EQ(run.Out.substr(2), AddChecksum(Bytes({0x02, 0x32, 0x00, 0x02, 0xFF, 0xFF})));

    const struct {
        int First, Count, Size;
        std::size_t Served;
    } cases[] = {
        {0, 4, 48, 0},                              // ICD groups are records of 52 bytes
        {63, 2, TICDgroups::RecSize, 0},            // the model has 64 groups
        {63, 1, TICDgroups::RecSize, TICDgroups::RecSize},
    };
    for (const auto& c : cases) {
        run.Out.clear();
        run.Engine->Receive(FrameForLink(BlockReadRequest(TICDgroups::Address, c.First, c.Count, c.Size), false, true));
        EXPECT_EQ(ReadData(run.Out), c.Served) << c.First << " " << c.Count << " " << c.Size;
    }
}

}  // namespace
}  // namespace pbx
