// The Windows build against the Linux one: pbxctl.exe under wine reads the
// Linux pbxsim over the LAN and over a COM port that wine maps to the
// simulator's pseudo-terminal, and the workbooks and programme files each
// system writes are read by the other. Runs when PBX_WINDOWS_BUILD names a
// Windows build folder (scripts/test-windows sets it); skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "programme/programme_file.h"
#include "simulator/PbxProgramme.h"
#include "support/file_text.h"
#include "support/odd_bytes.h"
#include "support/pbxctl_against_sim.h"
#include "support/paths.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/workbook_peers.h"
#include "workbook/biff.h"
#include "workbook/workbook.h"

using namespace pbx;
using pbx::test::ProgramResult;

namespace {

const char* Password = "3579";
constexpr int kWineTimeoutMs = 180000;

std::string WindowsBuild() {
    const char* dir = std::getenv("PBX_WINDOWS_BUILD");
    return dir ? dir : "";
}

#define REQUIRE_WINDOWS_BUILD()                                                                   \
    if (WindowsBuild().empty()) GTEST_SKIP() << "PBX_WINDOWS_BUILD names no Windows build (set by " \
                                                "scripts/test-windows)"

std::string WinePrefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    return prefix ? prefix : WindowsBuild() + "/wine-prefix";
}

std::string Wine() {
    if (::access("/usr/lib/wine/wine64", X_OK) == 0) return "/usr/lib/wine/wine64";
    return "/usr/bin/wine64";
}

// Runs a wine tool with its input and output sent away; its exit status.
int RunQuietly(const std::vector<std::string>& command) {
    std::vector<std::string> env = {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A wineserver for the prefix, and wine's own background programs, that hold
// none of our pipes. A wine call that finds no server starts one and those
// programs, which keep that call's output pipes open for as long as any wine
// program of the prefix runs (other tests run beside this one): the call
// would seem to hang until its time-out. A server started here ends on its
// own 30 s after the last wine program.
void KeepWineServer() {
    const std::string server =
        ::access("/usr/lib/wine/wineserver", X_OK) == 0 ? "/usr/lib/wine/wineserver" : "/usr/bin/wineserver";
    // One test program at a time, so that none starts wine while another warms it up.
    const int lock = ::open((WinePrefix() + "/.pbx-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    // 0: started (then wine's background programs are started too); 2: one runs already.
    if (RunQuietly({server, "-p30"}) == 0) RunQuietly({Wine(), "cmd", "/c", "exit"});
    if (lock >= 0) ::close(lock);
}

// A Linux path as the Windows program reaches it (wine maps / to drive Z:).
std::string OnZ(const std::string& path) { return !path.empty() && path[0] == '/' ? "Z:" + path : path; }

// pbxctl.exe under wine with the link arguments and the command; every
// absolute path of the command is handed over through drive Z:.
ProgramResult WindowsCtl(const std::vector<std::string>& link, const std::string& passwordFile,
                         const std::vector<std::string>& command) {
    std::vector<std::string> args = {WindowsBuild() + "/tools/pbxctl/pbxctl.exe"};
    for (const auto& a : link) args.push_back(a);
    args.insert(args.end(), {"--password-file", OnZ(passwordFile)});
    for (const auto& c : command) args.push_back(OnZ(c));
    KeepWineServer();
    return test::RunProgram(Wine(), args, kWineTimeoutMs,
                            {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="});
}

ProgramResult WindowsCtlLan(test::TProgrammedSim& sim, const std::vector<std::string>& command) {
    return WindowsCtl({"--lan", "127.0.0.1:" + std::to_string(sim.Port()), "--model", std::to_string(sim.Model())},
                      sim.PasswordFile(), command);
}

// The "Workbook" stream of a workbook file: our own bytes, whichever compound
// file (libgsf's or ole32's) holds them.
std::string WorkbookStream(const std::string& path) {
    const std::string bytes = test::FileBytes(path);
    const auto stream = workbook_detail::ReadCompoundWorkbookStream(bytes.data(), bytes.size());
    return std::string(stream.View());
}

// Lines ending in ". Ok" (a Windows console program ends its lines in CR LF).
int OkLines(const std::string& out) {
    int n = 0;
    for (std::string line : test::Lines(out)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 4 && line.compare(line.size() - 4, 4, ". Ok") == 0) ++n;
    }
    return n;
}

void ExpectSameBlocks(const TProgrammeFile& a, const TProgrammeFile& b) {
    EXPECT_EQ(a.Model, b.Model);
    EXPECT_EQ(a.FirmwareText, b.FirmwareText);
    EXPECT_TRUE(a.Blocks == b.Blocks) << "the two systems saved different blocks";
}

class WindowsInterop : public ::testing::Test {
protected:
    void Begin(int model, const std::string& tag) {
        Sim = std::make_unique<test::TProgrammedSim>("windows_interop_" + tag + "_" + std::to_string(model), model,
                                                     7, Password);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    ProgramResult Win(const std::vector<std::string>& command) { return WindowsCtlLan(*Sim, command); }
    ProgramResult Lin(const std::vector<std::string>& command) { return Sim->Ctl(command, kWineTimeoutMs); }
    TPbxProgramme StopSim() {
        EXPECT_EQ(Sim->Stop(), 0) << Sim->Log();
        return TPbxProgramme::Load(Sim->StateFile());
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
};

TEST_F(WindowsInterop, PbxctlExeReadsAllSevenTablesOverTheLanOnEveryModel) {
    REQUIRE_WINDOWS_BUILD();
    for (int model = 0; model <= 6; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        Begin(model, "readall");
        const std::string onWindows = Sim->File("win.xls"), onLinux = Sim->File("lin.xls");
        ProgramResult w = Win({"read-all", "--save", onWindows});
        ASSERT_EQ(w.ExitCode, 0) << w.All();
        EXPECT_EQ(OkLines(w.Out), 7) << w.Out;
        ProgramResult l = Lin({"read-all", "--save", onLinux});
        ASSERT_EQ(l.ExitCode, 0) << l.All();
        // ole32 and libgsf lay out the compound file each in their way; the
        // workbook inside is ours and the same to the byte.
        EXPECT_TRUE(WorkbookStream(onWindows) == WorkbookStream(onLinux));
        Sim.reset();
    }
}

TEST_F(WindowsInterop, WorkbooksWrittenThroughOle32AreReadByLibgsfAndXlrd) {
    REQUIRE_WINDOWS_BUILD();
    const std::string missing = test::PythonPeersMissing();
    if (!missing.empty() && !std::getenv("PBX_REQUIRE_PEERS")) GTEST_SKIP() << missing;
    Begin(5, "xlrd");
    const std::string file = Sim->File("pbx data.xls");
    ProgramResult w = Win({"read-all", "--save", file});
    ASSERT_EQ(w.ExitCode, 0) << w.All();
    TWorkbook book;
    book.ReadFromFile(file);  // libgsf on Linux
    ASSERT_GE(book.SheetCount(), 2u);
    const test::PeerRun xlrd = test::RunPython(test::XlrdDumpScript, {file});
    ASSERT_EQ(xlrd.exit_code, 0) << xlrd.err;
    EXPECT_NE(xlrd.out.find("\"name\": \"Extensions\""), std::string::npos) << xlrd.out.substr(0, 300);
    EXPECT_NE(xlrd.out.find("\"name\": \"Speed dials\""), std::string::npos);
    EXPECT_NE(xlrd.out.find("\"" + book.FirstSheet()->ReadAsText(1, 1) + "\""), std::string::npos)
        << "xlrd does not see the first extension's number";
}

// Export, import, backup, restore and diff on the models of both transfer
// kinds: every file of one system is read by the other.
TEST_F(WindowsInterop, WorkbooksAndBackupsCrossBetweenTheSystems) {
    REQUIRE_WINDOWS_BUILD();
    for (int model : {1, 5}) {
        SCOPED_TRACE("model " + std::to_string(model));
        Begin(model, "cross");
        const TPbxProgramme original = StopSim();
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        for (const char* what : {"extensions", "speed-dials", "keys"}) {
            SCOPED_TRACE(what);
            const std::string onWindows = Sim->File(std::string("win_") + what + ".xls");
            const std::string onLinux = Sim->File(std::string("lin_") + what + ".xls");
            ProgramResult w = Win({"export", what, onWindows});
            ASSERT_EQ(w.ExitCode, 0) << w.All();
            ProgramResult l = Lin({"export", what, onLinux});
            ASSERT_EQ(l.ExitCode, 0) << l.All();
            EXPECT_TRUE(WorkbookStream(onWindows) == WorkbookStream(onLinux));
            // Each imports the other's file: nothing to send.
            for (ProgramResult r : {Win({"import", what, onLinux}), Lin({"import", what, onWindows})}) {
                EXPECT_EQ(r.ExitCode, 0) << r.All();
                EXPECT_NE(r.Out.find("0 refused, 0 skipped by the sheet rules; nothing to send"), std::string::npos)
                    << r.All();
            }
        }

        // A name changed on Linux in the workbook pbxctl.exe wrote, imported by pbxctl.exe.
        const std::string ext = Sim->File("win_extensions.xls");
        {
            TWorkbook book;
            book.ReadFromFile(ext);
            book.FirstSheet()->WriteText(2, 2, "Zo\xC3\xAB Windows");  // CP1252 holds ë
            book.WriteToFile(ext);
        }
        ProgramResult imported = Win({"import", "extensions", ext});
        EXPECT_EQ(imported.ExitCode, 0) << imported.All();
        EXPECT_NE(imported.Out.find("1 row applied"), std::string::npos) << imported.Out;
        ProgramResult shown = Lin({"show", "extensions"});
        EXPECT_NE(shown.Out.find("Zo\xC3\xAB Windows"), std::string::npos);

        // Backups: the same blocks from both systems, compared by either. The
        // Windows file's name holds letters no ANSI code page has all of.
        const std::string backupWin = Sim->File("win Zo\xC3\xAB \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87.pbxp");
        const std::string backupLin = Sim->File("lin.pbxp");
        ProgramResult bw = Win({"backup", backupWin});
        ASSERT_EQ(bw.ExitCode, 0) << bw.All();
        ProgramResult bl = Lin({"backup", backupLin});
        ASSERT_EQ(bl.ExitCode, 0) << bl.All();
        ExpectSameBlocks(LoadProgrammeFile(backupWin), LoadProgrammeFile(backupLin));
        ProgramResult dl = Lin({"diff", backupWin, backupLin});
        EXPECT_EQ(dl.ExitCode, 0) << dl.All();
        ProgramResult dw = Win({"diff", backupLin, backupWin});
        EXPECT_EQ(dw.ExitCode, 0) << dw.All();
        ProgramResult dpbx = Win({"diff", backupLin, "pbx"});
        EXPECT_EQ(dpbx.ExitCode, 0) << dpbx.All();

        // Restores across: the PBX back to the first programme from a Linux
        // file on Windows, then to the changed one from a Windows file on Linux.
        const std::string originalFile = Sim->File("original.pbxp");
        {
            TProgrammeFile f = LoadProgrammeFile(backupLin);
            f.Blocks.clear();
            for (const auto& [id, image] : original.Blocks) f.Blocks.emplace(id, image);
            SaveProgrammeFile(f, originalFile);
        }
        ProgramResult rw = Win({"restore", originalFile, "--yes"});
        EXPECT_EQ(rw.ExitCode, 0) << rw.All();
        EXPECT_NE(rw.Out.find("each reads back equal"), std::string::npos) << rw.Out;
        ProgramResult rl = Lin({"restore", backupWin, "--yes"});
        EXPECT_EQ(rl.ExitCode, 0) << rl.All();
        EXPECT_NE(rl.Out.find("each reads back equal"), std::string::npos) << rl.Out;
        const TPbxProgramme after = StopSim();
        EXPECT_TRUE(after.Blocks == LoadProgrammeFile(backupWin).Blocks);
        Sim.reset();
    }
}

// Names holding every byte of CP1252 and of CP1251 go out to workbooks and
// back under Windows' code-page tables without a byte changed, and the files
// of one system import silently on the other.
TEST_F(WindowsInterop, EveryCodePageByteSurvivesExportAndImportUnderWine) {
    REQUIRE_WINDOWS_BUILD();
    for (const char* page : {"CP1252", "CP1251"}) {
        SCOPED_TRACE(page);
        Begin(4, std::string("bytes_") + page);
        TPbxProgramme p = StopSim();
        test::PutOddBytes(p);
        p.Save(Sim->StateFile());
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        for (const char* what : {"extensions", "speed-dials", "keys"}) {
            SCOPED_TRACE(what);
            const std::string onWindows = Sim->File(std::string("win_") + what + ".xls");
            const std::string onLinux = Sim->File(std::string("lin_") + what + ".xls");
            ProgramResult w = Win({"--codepage", page, "export", what, onWindows});
            ASSERT_EQ(w.ExitCode, 0) << w.All();
            ProgramResult l = Lin({"--codepage", page, "export", what, onLinux});
            ASSERT_EQ(l.ExitCode, 0) << l.All();
            EXPECT_TRUE(WorkbookStream(onWindows) == WorkbookStream(onLinux)) << "the systems decode a byte differently";
            for (ProgramResult r : {Win({"--codepage", page, "import", what, onWindows}),
                                    Win({"--codepage", page, "import", what, onLinux})}) {
                EXPECT_EQ(r.ExitCode, 0) << r.All();
                EXPECT_EQ(r.Err, "");
                EXPECT_NE(r.Out.find("0 refused, 0 skipped by the sheet rules; nothing to send"), std::string::npos)
                    << r.All();
            }
        }
        const TPbxProgramme after = StopSim();
        EXPECT_TRUE(after.Blocks == p.Blocks) << "a byte changed on the way";
        Sim.reset();
    }
}

// RS-232: wine maps COMn to the simulator's pseudo-terminal through a link in
// the prefix's dosdevices folder.
TEST(WindowsInteropSerial, PbxctlExeReadsAllSevenTablesOverAComPort) {
    REQUIRE_WINDOWS_BUILD();
    const test::TempFolder dir;
    const std::string pw = dir.File("pw");
    {
        std::FILE* f = std::fopen(pw.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(Password, f);
        std::fclose(f);
    }
    const std::string com = WinePrefix() + "/dosdevices/com7";
    for (int model : {0, 1, 4, 5}) {
        SCOPED_TRACE("model " + std::to_string(model));
        const std::string link = dir.File("pbx" + std::to_string(model));
        test::SpawnedProcess sim(test::ToolPath("pbxsim"),
                                 {"--serial-link", link, "--model", std::to_string(model), "--password-file", pw});
        ASSERT_TRUE(sim.Started()) << sim.Error();
        ASSERT_TRUE(sim.WaitForOutput("pbxsim: serial line", 10000)) << sim.Errors();
        std::error_code ec;
        std::filesystem::remove(com, ec);
        std::filesystem::create_symlink(std::filesystem::read_symlink(link), com);
        ProgramResult r = WindowsCtl({"--serial", "COM7", "--model", std::to_string(model)}, pw, {"read-all"});
        std::filesystem::remove(com, ec);
        EXPECT_EQ(r.ExitCode, 0) << r.All() << sim.Errors();
        EXPECT_EQ(OkLines(r.Out), 7) << r.Out;
        sim.Signal(SIGTERM);
        const int status = sim.Wait(10000);
        EXPECT_EQ(status, 0) << sim.Errors();
        // Every frame of the PC filled to 132 bytes, as on a real line.
        EXPECT_NE(sim.Errors().find("stray bytes 0"), std::string::npos) << sim.Errors();
    }
}

}  // namespace
