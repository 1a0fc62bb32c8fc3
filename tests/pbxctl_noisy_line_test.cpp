// pbxctl backup over a noisy line: one reply frame spoilt (a wrong checksum,
// a stray byte before it) early, in the middle or at the end of a block read
// or inside an LZW whole-block read, over the LAN and the serial line. The
// read is asked for again: the backup ends well, its file is the one a clean
// line gives, and the progress output says a request was repeated.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/pbxctl_against_sim.h"
#include "support/run_program.h"
#include "support/spawned_process.h"

namespace pbx {
namespace {

using test::ProgramResult;

const char* const kPassword = "2468";
// The speed dials: a block read of 962 records (over 300 reply frames) on
// model 1, an LZW whole-block read of five blocks on model 5.
const std::string kSpeedDials = "42010400";

struct NoisyCase {
    const char* Name;
    bool Serial;
    int Model;
    std::string Fault;
};

void PrintTo(const NoisyCase& c, std::ostream* os) { *os << c.Name; }

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>(std::string("noisy_line_") + GetParam().Name, GetParam().Model, 7,
                                                     kPassword);
    }

    // pbxctl backup FILE against pbxsim over the LAN, with the extra pbxsim arguments.
    ProgramResult BackupOverLan(const std::string& file, const std::vector<std::string>& simArgs) {
        EXPECT_TRUE(Sim->Start(simArgs)) << Sim->Error();
        ProgramResult r = Sim->Ctl({"backup", file}, 60000);
        EXPECT_EQ(Sim->Stop(), 0) << Sim->Log();
        return r;
    }

    // The same over a pseudo-terminal: pbxsim serves the serial line, pbxctl opens it.
    ProgramResult BackupOverSerial(const std::string& file, const std::vector<std::string>& simArgs) {
        const std::string line = Sim->File("line");
        std::vector<std::string> args{"--serial-link", line,           "--model", std::to_string(Sim->Model()),
                                      "--password-file", Sim->PasswordFile(), "--state", Sim->StateFile()};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        test::SpawnedProcess sim(test::ToolPath("pbxsim"), args);
        EXPECT_TRUE(sim.Started()) << sim.Error();
        EXPECT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
        ProgramResult r = test::RunProgram(test::ProgramPath("pbxctl"),
                                           {"--serial", line, "--model", std::to_string(Sim->Model()),
                                            "--password-file", Sim->PasswordFile(), "backup", file},
                                           60000);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(10000), 0) << sim.Errors();
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "pbxsim log:\n%s\n", sim.Errors().c_str());
        return r;
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
};

TEST_P(NoisyLine, BackupRepeatsTheDamagedReadAndSavesTheWholeProgramme) {
    const NoisyCase& c = GetParam();
    const std::string clean = Sim->File("clean.pbxp");
    const std::string noisy = Sim->File("noisy.pbxp");
    const ProgramResult first = BackupOverLan(clean, {});
    ASSERT_EQ(first.ExitCode, 0) << first.All();
    ASSERT_EQ(first.All().find("repeated"), std::string::npos) << "a clean line repeats nothing\n" << first.All();

    const std::vector<std::string> fault{"--fault", c.Fault};
    const ProgramResult r = c.Serial ? BackupOverSerial(noisy, fault) : BackupOverLan(noisy, fault);
    SCOPED_TRACE(c.Fault + "\n" + r.All());
    EXPECT_FALSE(r.TimedOut);
    ASSERT_EQ(r.ExitCode, 0);
    // The speed dials' line says its request was asked for again.
    EXPECT_NE(r.Out.find("Speed dials. Ok (1 request repeated after a damaged reply)"), std::string::npos);

    const ProgramResult diff = test::RunProgram(test::ProgramPath("pbxctl"), {"diff", clean, noisy}, 20000);
    EXPECT_EQ(diff.ExitCode, 0) << diff.All();
}

// reply=K counts the frames the PBX sends in the speed dials' first read
// (from 1); last is the read's last data frame, or the LZW read's end frame.
const NoisyCase kNoisyCases[] = {
    {"LanEarlyChecksum", false, 1, "checksum@block=" + kSpeedDials + ",reply=1"},
    {"LanMiddleStray", false, 1, "stray@block=" + kSpeedDials + ",reply=150"},
    {"LanLastChecksum", false, 1, "checksum@block=" + kSpeedDials + ",reply=last"},
    {"LanLzwStray", false, 5, "stray@block=" + kSpeedDials + ",reply=20"},
    {"LanLzwEndChecksum", false, 5, "checksum@block=" + kSpeedDials + ",reply=last"},
    {"SerialEarlyStray", true, 1, "stray@block=" + kSpeedDials + ",reply=1"},
    {"SerialMiddleChecksum", true, 1, "checksum@block=" + kSpeedDials + ",reply=9"},
    {"SerialLastStray", true, 1, "stray@block=" + kSpeedDials + ",reply=last"},
    {"SerialLzwChecksum", true, 5, "checksum@block=" + kSpeedDials + ",reply=40"},
};
INSTANTIATE_TEST_SUITE_P(Faults, NoisyLine, ::testing::ValuesIn(kNoisyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Damage that does not go away: the backup fails after the repeats, says
// why, and writes no file.
TEST(NoisyLineLimit, DamageOnEveryRepeatFailsTheBackupWithTheReason) {
    test::TProgrammedSim sim("noisy_line_limit", 1, 7, kPassword);
    ASSERT_TRUE(sim.Start({"--fault", "checksum@block=" + kSpeedDials})) << sim.Error();
    const std::string file = sim.File("never.pbxp");
    const ProgramResult r = sim.Ctl({"backup", file}, 60000);
    EXPECT_NE(r.ExitCode, 0) << r.All();
    EXPECT_NE(r.All().find("Speed dials. Failed! (the read of block 42010400 was asked for 4 times and every reply "
                           "arrived damaged (the last: a frame with a wrong checksum)"),
              std::string::npos)
        << r.All();
    EXPECT_NE(r.All().find("3 requests repeated after a damaged reply"), std::string::npos) << r.All();
    EXPECT_NE(::access(file.c_str(), F_OK), 0) << "a failed backup wrote its file";
    EXPECT_EQ(sim.Stop(), 0) << sim.Log();
}

}  // namespace
}  // namespace pbx
