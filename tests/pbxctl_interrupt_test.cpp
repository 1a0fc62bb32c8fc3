// Ctrl-C (SIGINT), and SIGHUP and SIGTERM like it, while pbxctl works: during
// a restore's writes it finishes the request in flight, sends nothing more,
// logs out and prints per table what reached the PBX, which a look at the PBX
// afterwards confirms; during reads it exits without writing a file; at the
// restore's question it writes nothing (as does "n"); a second Ctrl-C ends it
// at once, naming the table being written and those acknowledged.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "programme/programme_file.h"
#include "programme/programme_tables.h"
#include "simulator/PbxProgramme.h"
#include "support/elapsed.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/pseudo_terminal.h"
#include "support/spawned_process.h"
#include "support/temp_folder.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;

const char* const kPassword = "9753";
constexpr int kModel = 1;
constexpr int kStopped = 130;

// The stopping signals, as parameterised tests name them.
std::string SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : signal == SIGTERM ? "SIGTERM" : std::to_string(signal);
}

// Changes one byte of record `record` (of `size` bytes) at `at` in a block.
void Touch(TProgrammeFile& file, const ByteString& id, int record, int size, int at) {
    ByteString& block = file.Blocks.at(id);
    const std::size_t pos = static_cast<std::size_t>(record) * static_cast<std::size_t>(size) + static_cast<std::size_t>(at);
    block[pos] = block[pos] == 'Z' ? 'Y' : 'Z';
}

class PbxctlInterrupt : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>("pbxctl_interrupt_" + TestName(), kModel, 9, kPassword);
        // The backup is the programme as generated; the PBX then holds one
        // changed in three tables, records far apart, so that the restore
        // writes them in several requests each.
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Backup = Sim->File("backup.pbxp");
        ASSERT_EQ(Sim->Ctl({"backup", Backup}).ExitCode, 0);
        Sim->Stop();
        TProgrammeFile changed = LoadProgrammeFile(Sim->StateFile());
        for (int record : {0, 150, 300}) Touch(changed, Hex("250A0200"), record, 80, 6);
        for (int record : {0, 500, 999}) Touch(changed, Hex("42010400"), record, 68, 2);
        for (int slot : {0, 200}) Touch(changed, Hex("43080100"), slot, 576, 12);
        TPbxProgramme edited;
        for (auto& [id, image] : changed.Blocks) edited.Set(id, image);
        edited.Save(Sim->StateFile());
        Edited = LoadProgrammeFile(Sim->StateFile()).Blocks;
    }

    static std::string TestName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';  // a parameterised test's name holds a slash
        return name;
    }

    static ByteString Hex(const char* text) {
        ByteString out;
        for (int i = 0; text[i] && text[i + 1]; i += 2) out.push_back(static_cast<char>(std::stoi(std::string(text + i, 2), nullptr, 16)));
        return out;
    }

    // pbxsim with every stored write logged, each reply 150 ms late.
    std::unique_ptr<test::TSimProcess> SlowSim() {
        auto sim = std::make_unique<test::TSimProcess>(std::vector<std::string>{
            "--model", std::to_string(kModel), "--password-file", Sim->PasswordFile(), "--state", Sim->StateFile(),
            "--latency-ms", "150", "--verbose"});
        EXPECT_TRUE(sim->Start()) << sim->Error();
        return sim;
    }

    std::unique_ptr<test::SpawnedProcess> Pbxctl(int port, const std::vector<std::string>& command) {
        std::vector<std::string> args{"--lan", "127.0.0.1:" + std::to_string(port), "--model", std::to_string(kModel),
                                      "--password-file", Sim->PasswordFile()};
        args.insert(args.end(), command.begin(), command.end());
        return std::make_unique<test::SpawnedProcess>(test::ProgramPath("pbxctl"), args);
    }

    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Waits until the simulator has stored `writes` write requests.
    static bool WaitForWrites(test::TSimProcess& sim, int writes, int timeoutMs) {
        const auto start = test::Clock::now();
        while (test::MsSince(start) < timeoutMs) {
            if (Count(sim.Log(), "block write of ") >= writes) return true;
            usleep(5000);
        }
        return false;
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::string Backup;
    std::map<ByteString, ByteString> Edited;
};

// A stopping signal after the first, third or sixth stored write request
// (each signal takes the same path: SIGINT at all three, the others at some).
class PbxctlInterruptedRestore : public PbxctlInterrupt, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PbxctlInterruptedRestore, SaysPerTableWhatReachedThePbx) {
    const auto [signal, writes] = GetParam();
    std::string out, err;
    int exit = -1;
    {
        auto sim = SlowSim();
        auto ctl = Pbxctl(sim->Port(), {"restore", Backup, "--yes"});
        ASSERT_TRUE(ctl->Started()) << ctl->Error();
        ASSERT_TRUE(WaitForWrites(*sim, writes, 60000)) << sim->Log();
        ctl->Signal(signal);
        exit = ctl->Wait(60000);
        out = ctl->Output();
        err = ctl->Errors();
        EXPECT_EQ(sim->Stop(), 0);
        // Nothing was written after the request in flight.
        EXPECT_LE(Count(sim->Log(), "block write of "), writes + 1) << sim->Log();
        EXPECT_NE(sim->Log().find("logout"), std::string::npos) << "no logout";
    }
    SCOPED_TRACE("exit " + std::to_string(exit) + "\n" + out + err);
    EXPECT_NE(err.find("stopping after the request in flight"), std::string::npos);
    EXPECT_NE(err.find("stopped by the user"), std::string::npos);

    // What the PBX holds now, table by table, against what was said of it.
    const TProgrammeFile wanted = LoadProgrammeFile(Backup);
    const std::map<ByteString, ByteString> now = LoadProgrammeFile(Sim->StateFile()).Blocks;
    int said = 0, reached = 0;
    for (const auto& table : ProgrammeTables(TTableRegistry{}, kModel)) {
        bool restored = true, untouched = true;
        for (const auto& block : table.Blocks) {
            restored = restored && now.at(block.Id) == *wanted.Find(block.Id);
            untouched = untouched && now.at(block.Id) == Edited.at(block.Id);
        }
        // The outcome lines come last (the preview names the tables too).
        const auto found = out.rfind("\n" + table.Name + ": ");
        const auto line = found == std::string::npos ? found : found + 1;
        if (line == std::string::npos) {
            EXPECT_TRUE(untouched) << table.Name << " changed, but no line names it";
            continue;
        }
        ++said;
        const std::string text = out.substr(line, out.find('\n', line) - line);
        if (text.find(": not sent") != std::string::npos || text.find(": not stored") != std::string::npos) {
            EXPECT_TRUE(untouched) << text;
        } else if (text.find("written and acknowledged") != std::string::npos || text.find(": restored") != std::string::npos ||
                   text.find(": stored") != std::string::npos) {
            EXPECT_TRUE(restored) << text;
            ++reached;
        } else if (text.find("partly stored") != std::string::npos) {
            EXPECT_FALSE(restored) << text;
            EXPECT_FALSE(untouched) << text;
            ++reached;
        } else {
            ADD_FAILURE() << "says nothing sure of the PBX: " << text;
        }
    }
    EXPECT_EQ(said, 3);  // Extensions, Speed dials, Flex buttons
    EXPECT_GE(reached, 1);
    // Some of it reached the PBX, not all: 7; nothing sure is unknown.
    EXPECT_EQ(exit, 7);
}

INSTANTIATE_TEST_SUITE_P(AtSeveralWrites, PbxctlInterruptedRestore,
                         ::testing::Values(std::make_tuple(SIGINT, 1), std::make_tuple(SIGINT, 3), std::make_tuple(SIGINT, 6),
                                           std::make_tuple(SIGHUP, 1), std::make_tuple(SIGHUP, 6),
                                           std::make_tuple(SIGTERM, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return SignalName(std::get<0>(info.param)) + "_after_" +
                                    std::to_string(std::get<1>(info.param)) + "_writes";
                         });

TEST_F(PbxctlInterrupt, DuringTheReadNothingIsWritten) {
    auto sim = SlowSim();
    // A folder of its own: other tests write their files beside the simulator's.
    test::TempFolder folder;
    const std::string file = folder.File("interrupted.pbxp");
    auto ctl = Pbxctl(sim->Port(), {"backup", file});
    ASSERT_TRUE(ctl->Started()) << ctl->Error();
    // Well into the read: the login and some tables.
    const auto start = test::Clock::now();
    while (Count(sim->Log(), "block read of ") < 3 && test::MsSince(start) < 30000) usleep(5000);
    ctl->Signal(SIGINT);
    EXPECT_EQ(ctl->Wait(60000), 130) << ctl->Output() << ctl->Errors();
    EXPECT_NE(ctl->Errors().find("nothing was written"), std::string::npos) << ctl->Errors();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(sim->Stop(), 0);
    EXPECT_NE(sim->Log().find("logout"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".pbxprog-", 0), std::string::npos) << entry.path();
}

// The second Ctrl-C while the changed table `GetParam()` (in the order they
// are written) is being written: it names that table, whose state is unknown,
// and the tables before it as acknowledged, which the PBX then holds as the
// backup has them; the tables after it are untouched.
class PbxctlSecondCtrlC : public PbxctlInterrupt, public ::testing::WithParamInterface<int> {};

TEST_P(PbxctlSecondCtrlC, WhileWritingEndsAtOnceAndNamesTheTables) {
    const std::size_t writing = static_cast<std::size_t>(GetParam());
    const TProgrammeFile wanted = LoadProgrammeFile(Backup);
    // The tables the restore writes, in its order.
    std::vector<TProgrammeTable> changed;
    for (const auto& table : ProgrammeTables(TTableRegistry{}, kModel)) {
        bool differs = false;
        for (const auto& block : table.Blocks) differs = differs || Edited.at(block.Id) != *wanted.Find(block.Id);
        if (differs) changed.push_back(table);
    }
    ASSERT_EQ(changed.size(), 3u);  // Extensions, Speed dials, Flex buttons
    std::string acknowledged;
    for (std::size_t t = 0; t < writing; ++t) acknowledged += (acknowledged.empty() ? "" : ", ") + changed[t].Name;
    if (acknowledged.empty()) acknowledged = "none";

    auto sim = SlowSim();
    auto ctl = Pbxctl(sim->Port(), {"restore", Backup, "--yes"});
    ASSERT_TRUE(ctl->Started()) << ctl->Error();
    const std::string firstWrite = "block write of " + HexId(changed[writing].Blocks.front().Id);
    const auto waited = test::Clock::now();
    while (sim->Log().find(firstWrite) == std::string::npos && test::MsSince(waited) < 60000) usleep(5000);
    ASSERT_NE(sim->Log().find(firstWrite), std::string::npos) << sim->Log();
    ctl->Signal(SIGINT);
    usleep(20000);
    ctl->Signal(SIGINT);
    const auto start = test::Clock::now();
    EXPECT_EQ(ctl->Wait(10000), 9) << ctl->Output() << ctl->Errors();
    EXPECT_LT(test::MsSince(start), 1000);
    const std::string err = ctl->Errors();
    EXPECT_NE(err.find("what the PBX holds of " + changed[writing].Name + " (being written) is unknown"), std::string::npos)
        << err;
    EXPECT_NE(err.find("tables the PBX had acknowledged: " + acknowledged + ";"), std::string::npos) << err;
    EXPECT_NE(err.find("pbxctl diff"), std::string::npos) << err;
    EXPECT_EQ(sim->Stop(), 0);

    const std::map<ByteString, ByteString> now = LoadProgrammeFile(Sim->StateFile()).Blocks;
    for (std::size_t t = 0; t < changed.size(); ++t) {
        SCOPED_TRACE(changed[t].Name);
        for (const auto& block : changed[t].Blocks) {
            if (t < writing) {
                EXPECT_EQ(now.at(block.Id), *wanted.Find(block.Id)) << "said acknowledged, not restored";
            }
            if (t > writing) {
                EXPECT_EQ(now.at(block.Id), Edited.at(block.Id)) << "written after the table named";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChangedTables, PbxctlSecondCtrlC, ::testing::Values(0, 1, 2));

// The restore's [y/N] question, asked on a terminal: "n", an empty line and
// each stopping signal write nothing and exit 130; "y" writes.
struct QuestionCase {
    const char* Name;
    const char* Answer;  // typed on the terminal; none when a signal stops it
    int Signal;
    int Exit;
};

class PbxctlRestoreQuestion : public PbxctlInterrupt, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(PbxctlRestoreQuestion, AnsweredOrStopped) {
    const QuestionCase& c = GetParam();
    const bool writes = c.Exit == 0;
    ASSERT_TRUE(Sim->Start({"--verbose"})) << Sim->Error();
    test::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    std::vector<std::string> args{"--lan", "127.0.0.1:" + std::to_string(Sim->Port()), "--model", std::to_string(kModel),
                                  "--password-file", Sim->PasswordFile(), "restore", Backup};
    test::SpawnedProcess ctl(test::ProgramPath("pbxctl"), args, {}, terminal.SlavePath());
    ASSERT_TRUE(ctl.Started()) << ctl.Error();
    const auto start = test::Clock::now();
    while (ctl.Errors().find("[y/N]") == std::string::npos && test::MsSince(start) < 60000) usleep(5000);
    ASSERT_NE(ctl.Errors().find("Write 3 table(s) to the PBX? [y/N]"), std::string::npos) << ctl.Output() << ctl.Errors();
    if (c.Answer) {
        ASSERT_TRUE(terminal.Write(c.Answer));
    } else {
        ctl.Signal(c.Signal);
    }
    EXPECT_EQ(ctl.Wait(60000), c.Exit) << ctl.Output() << ctl.Errors();
    if (!writes) {
        EXPECT_NE(ctl.Output().find("Nothing was written."), std::string::npos) << ctl.Output();
    }
    EXPECT_EQ(Sim->Stop(), 0);
    EXPECT_EQ(Sim->Log().find("block write of ") != std::string::npos, writes) << Sim->Log();

    // The PBX's programme: as before, or (after "y") the backup's.
    const TProgrammeFile wanted = LoadProgrammeFile(Backup);
    const std::map<ByteString, ByteString> now = LoadProgrammeFile(Sim->StateFile()).Blocks;
    for (const auto& table : ProgrammeTables(TTableRegistry{}, kModel))
        for (const auto& block : table.Blocks)
            EXPECT_EQ(now.at(block.Id), writes ? *wanted.Find(block.Id) : Edited.at(block.Id)) << table.Name;
}

INSTANTIATE_TEST_SUITE_P(Answers, PbxctlRestoreQuestion,
                         ::testing::Values(QuestionCase{"n", "n\n", 0, kStopped}, QuestionCase{"Enter", "\n", 0, kStopped},
                                           QuestionCase{"CtrlC", nullptr, SIGINT, kStopped},
                                           QuestionCase{"SIGHUP", nullptr, SIGHUP, kStopped},
                                           QuestionCase{"SIGTERM", nullptr, SIGTERM, kStopped},
                                           QuestionCase{"y", "y\n", 0, 0}),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pbx
