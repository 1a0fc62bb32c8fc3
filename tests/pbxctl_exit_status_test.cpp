// The exit statuses of pbxctl, one table for every command: each command run
// into the failures it can meet (no PBX listening, the link dropped in the
// middle of the reads, the password refused, a file or target it cannot use,
// Ctrl-C and SIGHUP) ends with the status the table gives that failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <memory>

#include "simulator/programme_generator.h"
#include "support/elapsed.h"
#include "support/pbxctl_against_sim.h"
#include "support/spawned_process.h"

namespace pbx {
namespace {

using test::ProgramResult;

constexpr int kModel = 5;
// kUsage also covers an extension the PBX does not have, and kBadFile covers files to read as well
// as targets to write. 130 is the shell's 128 + 2 for SIGINT, used here for every stop by a
// signal.
constexpr int kDone = 0, kUsage = 2, kBadFile = 3, kLink = 4, kLoginRefused = 5, kStopped = 130;

// Every test gets its own simulator, a backup and a workbook taken from it by pbxctl itself, and
// files that must be refused. Tests are free to stop and restart the simulator, since nothing is
// shared between them.
class PbxctlExitStatus : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>("pbxctl_exit_status", kModel, 31, "4711");
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Backup = Sim->File("backup.pbxp");
        Workbook = Sim->File("extensions.xls");
        // A fatal failure here keeps the test body from running, so no test works with a missing
        // backup or workbook.
        ASSERT_EQ(Sim->Ctl({"backup", Backup}, 60000).ExitCode, 0);
        ASSERT_EQ(Sim->Ctl({"export", "extensions", Workbook}, 60000).ExitCode, 0);
        Damaged = Sim->File("damaged.pbxp");
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before any pbxctl run opens it.
        std::ofstream(Damaged) << "not a programme";
        WrongPassword = Sim->File("wrong.pw");
        std::ofstream(WrongPassword) << "1234\n";
        Ext = GeneratedExtensionNumber(0);
    }

    // Every command in a form that would succeed.
    std::vector<std::vector<std::string>> Commands() const {
        // The forms have to be valid: a usage error (2) or a bad file (3) would end the command
        // before it met the link failure under test. The first word is the command's name, which
        // the tests use to leave out info.
        return {{"info"},
                {"read-all"},
                {"show", "extensions"},
                {"show", "keys", Ext},
                {"backup", Sim->File("new.pbxp")},
                {"restore", Backup, "--yes"},
                {"diff", Backup, "pbx"},
                {"export", "speed-dials", Sim->File("new.xls")},
                {"import", "extensions", Workbook},
                {"set-key", Ext, "3", "Conference"},
                {"copy-keys", Ext, GeneratedExtensionNumber(1)},
                {"write-back"}};
    }

    // Port and password file are parameters so that a command can also be run with the wrong
    // password or against a simulator that has been stopped.
    ProgramResult Run(int port, const std::string& passwordFile, const std::vector<std::string>& command) {
        return test::RunPbxctl(port, kModel, passwordFile, command, 60000);
    }

    static std::string Name(const std::vector<std::string>& command) {
        std::string out;
        for (const auto& w : command) out += w + " ";
        return out;
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::string Backup, Workbook, Damaged, WrongPassword, Ext;
};

// The order matters: the password can be refused only while the simulator runs, then it is stopped
// for the runs with no listener, and the last loop starts it anew for each command.
TEST_F(PbxctlExitStatus, EveryCommandGivesTheTablesStatusForEachLinkFailure) {
    // Taken while the simulator runs; the runs after Stop aim at this same port.
    const int port = Sim->Port();
    for (const auto& command : Commands()) {
        SCOPED_TRACE(Name(command));
        const ProgramResult refused = Run(port, WrongPassword, command);
        EXPECT_EQ(refused.ExitCode, kLoginRefused) << refused.All();
    }
    Sim->Stop();
    for (const auto& command : Commands()) {
        SCOPED_TRACE(Name(command));
        const ProgramResult none = Run(port, Sim->PasswordFile(), command);
        EXPECT_EQ(none.ExitCode, kLink) << none.All();
    }
    // The link dropped after the login, in the middle of the reads (info reads no table).
    for (const auto& command : Commands()) {
        if (command[0] == "info") continue;
        SCOPED_TRACE(Name(command));
        // A new start for each command, so that none depends on what the drop before it left
        // behind.
        ASSERT_TRUE(Sim->Start({"--fault", "drop@frame=12"})) << Sim->Error();
        const ProgramResult dropped = Sim->Ctl(command, 60000);
        EXPECT_EQ(dropped.ExitCode, kLink) << dropped.All();
        Sim->Stop();
    }
}

// Refused before the link opens: the PBX (not even running here) sees nothing.
TEST_F(PbxctlExitStatus, FilesAndArgumentsThatCannotBeUsedAreRefusedBeforeTheLogin) {
    const int port = Sim->Port();
    // With nobody listening, a command that tried the link first would end with kLink, so the 2 or
    // 3 expected below proves that the check comes earlier.
    Sim->Stop();
    const std::string empty = Sim->File("empty.pw");
    // Creates an empty file. The braces are needed: with parentheses the line would declare a
    // stream named empty and create nothing.
    std::ofstream{empty};
    const std::string fifo = Sim->File("fifo.pbxp");
    // Opening a FIFO for reading blocks until a writer appears, and none does here. The command
    // must look at the file type before it opens the path, or it would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Sim->File("folder.pbxp");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string noFolder = Sim->File("none") + "/x.pbxp";
    const struct {
        std::vector<std::string> Command;
        // Empty means the simulator's right password file, so only the first case has a password
        // problem.
        std::string Password;
        int Exit;
        std::string Says;
    } cases[] = {
        {{"info"}, empty, kBadFile, "the password file " + empty + " is empty"},
        {{"diff", fifo, Backup}, "", kBadFile, "it is no regular file"},
        {{"diff", fifo, "pbx"}, "", kBadFile, "it is no regular file"},
        {{"restore", Damaged, "--yes"}, "", kBadFile, "not a PBX programme file"},
        {{"diff", Damaged, "pbx"}, "", kBadFile, "not a PBX programme file"},
        {{"import", "extensions", Damaged}, "", kBadFile, Damaged},
        {{"backup", folder}, "", kBadFile, "it is a folder"},
        {{"backup", noFolder}, "", kBadFile, "does not exist"},
        {{"export", "keys", folder}, "", kBadFile, "it is a folder"},
        {{"read-all", "--save", noFolder}, "", kBadFile, "does not exist"},
        {{"bogus", "--help"}, "", kUsage, "unknown command 'bogus'"},
        {{"restore"}, "", kUsage, "restore needs one programme file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.Command));
        const auto start = test::Clock::now();
        const ProgramResult r = Run(port, c.Password.empty() ? Sim->PasswordFile() : c.Password, c.Command);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.All();
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        // These are the words pbxctl uses when nobody listens at the address; finding them would
        // mean that it had tried to connect.
        EXPECT_EQ(r.Err.find("refused the connection"), std::string::npos) << r.Err;
        EXPECT_LT(test::MsSince(start), 10000);
    }
    // An existing target is left as it was by the check.
    std::ofstream(Sim->File("kept.pbxp")) << "kept";
    // Owner read only, so the backup must be refused for its target while the content stays
    // readable for the comparison below.
    chmod(Sim->File("kept.pbxp").c_str(), 0400);
    const ProgramResult r = Run(port, Sim->PasswordFile(), {"backup", Sim->File("kept.pbxp")});
    EXPECT_EQ(r.ExitCode, kBadFile) << r.All();
    std::ifstream kept(Sim->File("kept.pbxp"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
}

// Only the PBX knows its extensions, so unlike the usage errors above this one needs a running
// simulator and a login. The diff afterwards shows that the simulator still serves a whole command
// once the refused one has ended.
TEST_F(PbxctlExitStatus, AnExtensionThePbxDoesNotHaveIsAWrongArgument) {
    const ProgramResult r = Sim->Ctl({"show", "keys", "99999"}, 60000);
    EXPECT_EQ(r.ExitCode, kUsage) << r.All();
    EXPECT_NE(r.Err.find("'99999' is no extension of the PBX"), std::string::npos) << r.Err;
    EXPECT_EQ(Sim->Ctl({"diff", Backup, "pbx"}, 60000).ExitCode, kDone);
}

// Ctrl-C, SIGHUP and SIGTERM during the reads: nothing written, exit 130, logged out.
class PbxctlStoppedBySignal : public PbxctlExitStatus, public ::testing::WithParamInterface<int> {};

TEST_P(PbxctlStoppedBySignal, DuringTheReadsEndsWith130) {
    Sim->Stop();
    // The latency stretches the reads so that the signal lands in the middle of them, and the wait
    // below follows them in the simulator's log.
    ASSERT_TRUE(Sim->Start({"--latency-ms", "100", "--verbose"})) << Sim->Error();
    for (const auto& command : Commands()) {
        if (command[0] == "info") continue;
        SCOPED_TRACE(Name(command));
        // The arguments are put together here because the test needs the process while it is still
        // running; Run returns only the finished result.
        std::vector<std::string> args{"--lan", "127.0.0.1:" + std::to_string(Sim->Port()), "--model",
                                      std::to_string(kModel), "--password-file", Sim->PasswordFile()};
        args.insert(args.end(), command.begin(), command.end());
        test::SpawnedProcess ctl(test::ProgramPath("pbxctl"), args);
        ASSERT_TRUE(ctl.Started()) << ctl.Error();
        // The simulator is not restarted between commands, so its log still holds the reads of
        // earlier ones. Searching from this length on finds only what was added since.
        const std::string before = Sim->Log();
        const auto start = test::Clock::now();
        while (Sim->Log().size() == before.size() || Sim->Log().find("read", before.size()) == std::string::npos) {
            // Ends the wait after 30 s instead of hanging; the signal is then sent anyway and the
            // checks below decide.
            if (test::MsSince(start) > 30000) break;
            usleep(5000);
        }
        ctl.Signal(GetParam());
        EXPECT_EQ(ctl.Wait(60000), kStopped) << ctl.Output() << ctl.Errors();
        // Commands that change the PBX or a file must say this too: they read first, so a stop
        // during the reads comes before their first write.
        EXPECT_NE(ctl.Errors().find("nothing was written"), std::string::npos) << ctl.Errors();
    }
}

// The whole command list runs once per signal. All three must give 130, not the 129 or 143 that
// 128 plus the number of SIGHUP or SIGTERM would make.
INSTANTIATE_TEST_SUITE_P(Signals, PbxctlStoppedBySignal, ::testing::Values(SIGINT, SIGHUP, SIGTERM));

}  // namespace
}  // namespace pbx
