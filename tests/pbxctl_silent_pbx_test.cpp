// pbxctl against a PBX that reads as asked but goes silent when it is written
// (pbxsim --fault silencewrite@...), and pbxsim serving a backup as the PBX it
// came from (its own PBX type reply).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/circular_pointer.h"
#include "programme/programme_file.h"
#include "protocol/message_codec.h"
#include "protocol/pbx_replies.h"
#include "support/elapsed.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/sim_process.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::ProgramResult;

// ---- a write that meets silence ---------------------------------------------

struct SilentWrite {
    const char* Name;
    int Model;
    const char* Fault;
    const char* Table;  // as pbxctl names it
    int Exit;
    // What standard error says the PBX holds after the silence.
    const char* Holds;
};

void PrintTo(const SilentWrite& c, std::ostream* os) { *os << c.Name; }

class PbxctlSilentWrite : public ::testing::TestWithParam<SilentWrite> {};

// The dial strings of model 1 go record by record: the last frame carries
// data, the PBX stores them and only its acknowledgement is lost; read back,
// they are there and the key goes after them. The speed dials of model 5 go
// as one compressed block whose request meets the silence: no data went, the
// PBX holds what it held. Both blocks are read first, as every write reads.
const SilentWrite kSilentWrites[] = {
    {"records_model1_set_key", 1, "silencewrite@block=430A0000", "Dial strings", 0,
     "Dial strings: stored: the PBX did not acknowledge the write (no reply within 8000 ms), but read back it holds "
     "the new dial string "},
    {"whole_block_model5_import", 5, "silencewrite@block=42010400", "Speed dials", 8,
     "Speed dials: not stored: the PBX did not acknowledge the write (no reply within 8000 ms) before any of its data "
     "went; the PBX holds what it held."},
};

TEST_P(PbxctlSilentWrite, ExitsSayingWhatThePbxHolds) {
    const SilentWrite& c = GetParam();
    test::TProgrammedSim sim(std::string("pbxctl_silent_") + c.Name, c.Model, 7, "8052");
    ASSERT_TRUE(sim.Start({"--fault", c.Fault})) << sim.Error();
    std::vector<std::string> command;
    if (c.Model == 1) {
        // A new One touch key sends its dial string first.
        command = {"set-key", "101", "5", "One touch", "123"};
    } else {
        const std::string file = sim.File("spd.xls");
        ASSERT_EQ(sim.Ctl({"export", "speed-dials", file}).ExitCode, 0);
        TWorkbook book;
        book.ReadFromFile(file);
        book.FirstSheet()->WriteText(4, 1, "Silent");
        book.WriteToFile(file);
        command = {"import", "speed-dials", file};
    }
    const auto start = test::Clock::now();
    const ProgramResult r = sim.Ctl(command, 60000);
    const int64_t ms = test::MsSince(start);
    std::cout << "[ measured ] " << c.Name << ": pbxctl ended after " << ms << " ms" << std::endl;
    EXPECT_EQ(r.ExitCode, c.Exit) << r.All();
    EXPECT_NE(r.Out.find(std::string("Send ") + c.Table + ". Failed!"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find(c.Holds), std::string::npos) << r.All();
    EXPECT_EQ(r.All().find("partly written"), std::string::npos) << r.All();
    EXPECT_EQ(r.All().find("keeps what it held"), std::string::npos) << r.All();
    // One link time-out for the write that met silence, and the logout's at most.
    EXPECT_LT(ms, 20000);
    EXPECT_NE(sim.Log().find(std::string("fault ") + c.Fault + " fired"), std::string::npos) << sim.Log();
}

INSTANTIATE_TEST_SUITE_P(RecordsAndWholeBlocks, PbxctlSilentWrite, ::testing::ValuesIn(kSilentWrites),
                         [](const ::testing::TestParamInfo<SilentWrite>& info) { return std::string(info.param.Name); });

// ---- a backup answers the PBX type query as its PBX did --------------------------

TEST(PbxsimState, ABackupAnswersWithItsOwnPbxTypeReply) {
    test::TProgrammedSim sim("pbxsim_state_type", 5, 7, "8052");
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string backup = sim.File("backup.pbxp");
    ASSERT_EQ(sim.Ctl({"backup", backup}, 120000).ExitCode, 0);
    sim.Stop();

    struct Case {
        const char* Name;
        ByteString Type;  // the TYPE field written into the backup
        ByteString Served;
    };
    const ByteString own = BuildPbxTypeReply(Bytes({0x11, 0x01, 0x00, 0x00, 5}));
    const ByteString other = BuildPbxTypeReply(Bytes({0x11, 0x01, 0x00, 0x00, 5, 0x42, 0x07}));
    const Case cases[] = {
        {"another PBX's reply", other, other},
        {"no reply kept", ByteString(), own},
        {"not a whole reply frame", Bytes({0x03, 0x01, 0x00}), own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgrammeFile file = LoadProgrammeFile(backup);
        file.PbxTypeReply = c.Type;
        const std::string state = sim.File("state.pbxp");
        SaveProgrammeFile(file, state);
        test::TSimProcess served({"--state", state, "--password-file", sim.PasswordFile()});
        ASSERT_TRUE(served.Start()) << served.Error();
        const ProgramResult r = test::RunPbxctl(served.Port(), 5, sim.PasswordFile(), {"info"}, 30000);
        EXPECT_EQ(r.ExitCode, 0) << r.All();
        EXPECT_NE(r.Out.find("PBX type: " + HexDump(c.Served) + "\n"), std::string::npos) << r.Out;
        EXPECT_EQ(served.Stop(), 0);
        // The state saved on exit keeps the reply as it was.
        EXPECT_EQ(LoadProgrammeFile(state).PbxTypeReply, c.Type);
    }
}

}  // namespace
}  // namespace pbx
