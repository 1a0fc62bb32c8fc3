// pbxctl read-all, show and write-back against the simulated PBX over TCP/IP,
// for every model: the seven tables read in order with the transfers the model
// calls for, a failed step ends the sequence, and a write-back changes no byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/pbx_models.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"

using pbx::test::FileBytes;
using pbx::test::Lines;
using pbx::test::ProgramResult;
using pbx::test::RunPbxctl;
using pbx::test::RunProgram;
using pbx::test::TSimProcess;

namespace {

// Runs the real pbxctl program against a simulator process and judges it from outside, by exit
// status, printed lines, the simulator's log and its saved state. The fixture hands the same model
// number to both sides, so a parameterised test exercises one model end to end. The tests stop the
// simulator before they search its log or compare its state file. The tests after the
// parameterised ones use no fixture: one fixes the model at 5 and injects a refusal, the other
// starts no simulator. The list below is compared as a whole, so order, wording and count all
// matter.
const std::vector<std::string> SevenOkLines = {
    "Flex numbering. Ok", "Extensions. Ok", "Speed dials. Ok", "ICD groups. Ok",
    "Dial strings. Ok",   "NDSS key table. Ok", "Flex buttons. Ok",
};

class PbxctlTables : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // Process id and model number together keep test processes running in parallel out of each
        // other's files; process 4711 on model 5 uses pbxctl_tables_4711_5.
        Dir = std::filesystem::temp_directory_path() /
              ("pbxctl_tables_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
        std::filesystem::create_directories(Dir);
        PasswordFile = (Dir / "password").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before pbxctl opens it.
        std::ofstream(PasswordFile) << "8052\n";
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    ProgramResult Pbxctl(const TSimProcess& sim, const std::vector<std::string>& command) {
        return RunPbxctl(sim.Port(), GetParam(), PasswordFile, command, 60000);
    }

    std::vector<std::string> SimArgs(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--model", std::to_string(GetParam()), "--verbose"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::filesystem::path Dir;
    std::string PasswordFile;
};

TEST_P(PbxctlTables, ReadAllPrintsSevenOkLinesWithTheModelsTransfers) {
    TSimProcess sim(SimArgs());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ProgramResult r = Pbxctl(sim, {"read-all"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Lines(r.Out), SevenOkLines) << r.Out;
    sim.Stop();

    // Models 0 and 1 address records; the others move whole compressed blocks
    // (the numbering plan is read by records on every model).
    const std::string log = sim.Log();
    const bool recordAddressed = GetParam() <= 1;
    // Both sides are booleans, so one line tests both directions: for model 1 the phrase must be
    // absent, for model 5 it must be present.
    EXPECT_EQ(log.find("whole-block read of") == std::string::npos, recordAddressed) << log;
    for (const char* id : {"250A0200", "42010400", "430A0000", "43080100"}) {
        // The "pbxsim: " prefix is needed: "whole-block read of 42010400" itself contains "block
        // read of 42010400", so a search without it would match both kinds of transfer.
        EXPECT_EQ(log.find(std::string("pbxsim: block read of ") + id) != std::string::npos, recordAddressed) << id;
        EXPECT_EQ(log.find(std::string("whole-block read of ") + id) != std::string::npos, !recordAddressed) << id;
    }
    EXPECT_NE(log.find("pbxsim: block read of 21030200"), std::string::npos);
}

TEST_P(PbxctlTables, WriteBackSendsNothingUnchangedAndChangesNoByte) {
    const std::string state = (Dir / "state.bin").string();
    {
        // This first run serves no client. It only leaves a state file behind, and the inner scope
        // ends the process before the second simulator opens the same file.
        TSimProcess sim(SimArgs({"--state", state}));
        ASSERT_TRUE(sim.Start()) << sim.Error();
        ASSERT_EQ(sim.Stop(), 0);
    }
    const std::string before = FileBytes(state);
    // Without this check, two empty reads would compare equal at the end and prove nothing.
    ASSERT_FALSE(before.empty());
    TSimProcess sim(SimArgs({"--state", state}));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ProgramResult r = Pbxctl(sim, {"write-back"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    // The state is saved on exit, so the file may be compared only after a successful stop.
    ASSERT_EQ(sim.Stop(), 0);
    // Nothing was changed, so nothing went on the line, and every table says so.
    EXPECT_EQ(sim.Log().find("write of"), std::string::npos) << sim.Log();
    for (const char* table : {"Extensions: 0 of ", "Speed dials: 0 of ", "Dial strings: 0 of ", "Flex buttons: 0 of "})
        EXPECT_NE(r.Out.find(table), std::string::npos) << table << "\n" << r.Out;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(FileBytes(state) == before) << "the programme changed";
}

TEST_P(PbxctlTables, ShowPrintsTheDecodedRows) {
    TSimProcess sim(SimArgs());
    ASSERT_TRUE(sim.Start()) << sim.Error();
    struct Case {
        std::string table, header;
        // Counts the header line too: 1001 means the header and at least 1000 records.
        std::size_t minRows;
    };
    const Case cases[] = {
        {"extensions", "#\tExtension\tName\tCOS", 10},
        {"speed-dials", "#\tName\tNumber", 1001},
        {"flex-numbering", "Kind\t#\tDigits\tAdditional digits", 3},
        {"dial-strings", "#\tDial string", 1001},
        {"ndss", "Key\tNumber", 2},
    };
    for (const Case& c : cases) {
        ProgramResult r = Pbxctl(sim, {"show", c.table});
        auto lines = Lines(r.Out);
        ASSERT_EQ(r.ExitCode, 0) << c.table << ": " << r.Err;
        // Must be fatal, because lines[0] and lines[1] are indexed below; the smallest minimum, 2,
        // covers both.
        ASSERT_GE(lines.size(), c.minRows) << c.table;
        EXPECT_EQ(lines[0], c.header) << c.table;
        if (c.table == "extensions") {
            // Six characters take in the tab after the number, so an extension such as 1001 would
            // not pass as 100.
            EXPECT_EQ(lines[1].substr(0, 6), "1\t100\t");  // record 1, first number of the plan
        }
    }
}

// The upper bound is excluded, so this runs models 0 to 6.
INSTANTIATE_TEST_SUITE_P(Models, PbxctlTables, ::testing::Range(0, 7), [](const auto& info) {
    return "Model" + std::to_string(info.param);
});

// The extension table's first transfer refused: the sequence stops there.
TEST(PbxctlReadAll, AFailedTableEndsTheSequence) {
    // Model 5 reads the extension records as whole block 250A0200.
    TSimProcess sim({"--model", "5", "--verbose", "--fault", "refuse@block=250A0200"});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const auto dir = std::filesystem::temp_directory_path() / ("pbxctl_fail_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string password = (dir / "password").string();
    std::ofstream(password) << "8052\n";
    ProgramResult r = RunPbxctl(sim.Port(), 5, password, {"read-all"}, 60000);
    std::filesystem::remove_all(dir);
    EXPECT_NE(r.ExitCode, 0);
    // Exact equality also proves that no line for a third table was printed after the failure.
    EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"Flex numbering. Ok",
                                                      "Extensions. Failed! (the PBX refused the read of block 250A0200)"}))
        << r.Out;
    sim.Stop();
    // Nothing after the extension table was asked for.
    const std::string log = sim.Log();
    // The bare block number is searched for, so a read by records or as a whole block would be
    // caught alike.
    EXPECT_EQ(log.find("42010400"), std::string::npos) << "speed dials were read: " << log;
    EXPECT_EQ(log.find("43080100"), std::string::npos) << "keys were read: " << log;
}

TEST(PbxctlUsage, ModelNamesAndUsageErrors) {
    for (std::size_t i = 0; i < pbx::PbxModelNames.size(); ++i)
        EXPECT_EQ(pbx::FindPbxModel(pbx::PbxModelNames[i]), static_cast<int>(i));
    // Lower-case input must find the model as well, and an unknown name must give an empty result,
    // not a near match.
    EXPECT_EQ(pbx::FindPbxModel("kx-tde600"), 5);
    EXPECT_FALSE(pbx::FindPbxModel("KX-TDA50").has_value());

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each command line breaks one rule and is paired with a fragment of the message expected for
    // it; 99999, for example, lies above the highest TCP port, 65535.
    const Case cases[] = {
        {{"info"}, "no link given"},
        {{"--lan", "127.0.0.1:99999", "info"}, "not a TCP port"},
        {{"--lan", "127.0.0.1", "--model", "KX-XYZ", "info"}, "unknown PBX model"},
        {{"--lan", "127.0.0.1", "--password", "8052", "info"}, "never taken from the command line"},
        {{"--lan", "127.0.0.1", "--serial", "/dev/ttyS0", "info"}, "choose one link"},
        {{"--lan", "127.0.0.1", "frobnicate"}, "unknown command"},
    };
    for (const Case& c : cases) {
        ProgramResult r = RunProgram(pbx::test::ProgramPath("pbxctl"), c.args, 10000);
        // Exit status 2 marks a usage error, and the message must also point the user to the help.
        EXPECT_EQ(r.ExitCode, 2) << c.says;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("pbxctl --help"), std::string::npos) << r.Err;
    }
}

}  // namespace
