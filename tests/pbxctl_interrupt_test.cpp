// Ctrl-C (SIGINT) while pbxctl works: during a restore's writes it finishes
// the request in flight, sends nothing more, logs out and prints per table
// what reached the PBX, which a look at the PBX afterwards confirms; during
// reads it exits without writing a file; a second Ctrl-C ends it at once.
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
#include "support/spawned_process.h"
#include "support/temp_folder.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;

const char* const kPassword = "9753";
constexpr int kModel = 1;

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

// After the first, third and sixth stored write request.
class PbxctlInterruptedRestore : public PbxctlInterrupt, public ::testing::WithParamInterface<int> {};

TEST_P(PbxctlInterruptedRestore, SaysPerTableWhatReachedThePbx) {
    const int writes = GetParam();
    std::string out, err;
    int exit = -1;
    {
        auto sim = SlowSim();
        auto ctl = Pbxctl(sim->Port(), {"restore", Backup, "--yes"});
        ASSERT_TRUE(ctl->Started()) << ctl->Error();
        ASSERT_TRUE(WaitForWrites(*sim, writes, 60000)) << sim->Log();
        ctl->Signal(SIGINT);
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

INSTANTIATE_TEST_SUITE_P(AtSeveralWrites, PbxctlInterruptedRestore, ::testing::Values(1, 3, 6));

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

TEST_F(PbxctlInterrupt, ASecondCtrlCWhileWritingEndsAtOnceAndSaysTheStateIsUnknown) {
    auto sim = SlowSim();
    auto ctl = Pbxctl(sim->Port(), {"restore", Backup, "--yes"});
    ASSERT_TRUE(ctl->Started()) << ctl->Error();
    ASSERT_TRUE(WaitForWrites(*sim, 1, 60000)) << sim->Log();
    ctl->Signal(SIGINT);
    usleep(20000);
    ctl->Signal(SIGINT);
    const auto start = test::Clock::now();
    EXPECT_EQ(ctl->Wait(10000), 9) << ctl->Output() << ctl->Errors();
    EXPECT_LT(test::MsSince(start), 1000);
    EXPECT_NE(ctl->Errors().find("unknown"), std::string::npos) << ctl->Errors();
    EXPECT_NE(ctl->Errors().find("pbxctl diff"), std::string::npos) << ctl->Errors();
    sim->Stop();
}

}  // namespace
}  // namespace pbx
