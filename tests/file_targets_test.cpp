// Where the programs write files (pbxctl backup, pbxctl export, the desktop
// program's Save all through the core's workbook routine): a regular file, a
// symbolic link (to a file, or to none yet), a FIFO, a folder, a read-only
// file, a device node and a full file system. Each row checks the exact
// outcome, and that whatever was there before survives every refusal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/save_all.h"
#include "programme/programme_tables.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/run_program.h"
#include "support/workbook_peers.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;
using test::ProgramResult;

const char* const kOld = "the file as it was before\n";
// A file size limit far below any programme file or workbook.
constexpr rlim_t kSizeLimit = 2048;

// FullDisk is an ordinary file written under a file size limit, so no small file system has to be
// mounted.
enum class TTarget { Regular, LinkToFile, DanglingLink, Fifo, Folder, ReadOnly, Device, FullDisk };
// Backup and Export run pbxctl against a simulator; SaveAll calls the library in a forked child
// and needs no simulator.
enum class TWriter { Backup, Export, SaveAll };

struct TRow {
    TWriter Writer;
    TTarget Target;
};

const char* WriterName(TWriter w) { return w == TWriter::Backup ? "backup" : w == TWriter::Export ? "export" : "save_all"; }

const char* TargetName(TTarget t) {
    switch (t) {
        case TTarget::Regular: return "regular_file";
        case TTarget::LinkToFile: return "link_to_file";
        case TTarget::DanglingLink: return "dangling_link";
        case TTarget::Fifo: return "fifo";
        case TTarget::Folder: return "folder";
        case TTarget::ReadOnly: return "read_only_file";
        case TTarget::Device: return "device_node";
        case TTarget::FullDisk: return "full_file_system";
    }
    // The switch has no default, so a compiler can warn when a new target lacks a name.
    return "";
}

// GoogleTest finds this by argument-dependent lookup and prints a failing row in words instead of
// raw bytes.
void PrintTo(const TRow& r, std::ostream* os) { *os << WriterName(r.Writer) << " to " << TargetName(r.Target); }

struct TWriteResult {
    bool Ok = false;
    std::string Said;  // standard error, or the error raised
};

// lstat looks at the link itself; stat would follow it and report the file behind it.
bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Returns 0 when nothing is at the path, which equals none of the S_IF types compared with it.
mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The first bytes of what each writer writes.
std::string MagicOf(TWriter w) { return w == TWriter::Backup ? "PBXPROG\x1A" : std::string("\xD0\xCF\x11\xE0", 4); }

class FileTargets : public ::testing::TestWithParam<TRow> {
protected:
    // Runs the writer to `path`, with a file size limit when limited.
    TWriteResult Write(const std::string& path, bool limited) {
        if (GetParam().Writer == TWriter::SaveAll) return SaveAll(path, limited);
        if (!Sim) {
            // Started at the first pbxctl write. Writer and target are part of the name, so each
            // row has its own.
            Sim = std::make_unique<test::TProgrammedSim>(std::string("file_targets_") + WriterName(GetParam().Writer) +
                                                             "_" + TargetName(GetParam().Target),
                                                         1, 3, "1357");
            EXPECT_TRUE(Sim->Start()) << Sim->Error();
        }
        std::vector<std::string> command = GetParam().Writer == TWriter::Backup
                                               ? std::vector<std::string>{"backup", path}
                                               : std::vector<std::string>{"export", "extensions", path};
        std::vector<std::string> args{"--lan", "127.0.0.1:" + std::to_string(Sim->Port()), "--model", "1",
                                      "--password-file", Sim->PasswordFile()};
        args.insert(args.end(), command.begin(), command.end());
        ProgramResult r;
        if (limited) {
            // Both inserts go to the front, so the later one comes first: prlimit --fsize=2048
            // pbxctl --lan ... The limit thus binds pbxctl and not the test process.
            args.insert(args.begin(), test::ProgramPath("pbxctl"));
            args.insert(args.begin(), "--fsize=" + std::to_string(kSizeLimit));
            r = test::RunProgram("/usr/bin/prlimit", args, 60000);
        } else {
            r = test::RunProgram(test::ProgramPath("pbxctl"), args, 60000);
        }
        EXPECT_FALSE(r.TimedOut);
        // Rows that expect a refusal check only that Ok is false, so a crash or another exit code
        // has to be caught here.
        EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << "exit " << r.ExitCode << "\n" << r.All();
        return {r.ExitCode == 0, r.Err};
    }

    // "Save all" of a programme's tables, in a child process (so that a file
    // size limit stays its own); what it raised comes back through a pipe.
    static TWriteResult SaveAll(const std::string& path, bool limited) {
        int fds[2];
        if (pipe(fds) != 0) return {false, "no pipe"};
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            if (limited) {
                // Writing past the limit raises SIGXFSZ, which kills the process by default. Once
                // ignored, the write fails with EFBIG instead, and that can come back as an error
                // text.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{kSizeLimit, kSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            int status = 0;
            try {
                TProgrammeFile file;
                file.Model = 1;
                for (auto& [id, image] : MakeProgrammeBlocks(1, 3)) file.Blocks[id] = image;
                TOfflineProgramme programme(std::move(file), "generated");
                SaveAllToWorkbook(programme.Registry(), path);
            } catch (const std::exception& e) {
                const std::string said = e.what();
                ssize_t ignored = ::write(fds[1], said.data(), said.size());
                (void)ignored;
                status = 1;
            }
            close(fds[1]);
            // _exit skips the exit handlers and stream buffers inherited from the test process,
            // whose pending output would otherwise appear twice.
            _exit(status);
        }
        // The parent has to close its own write end, or the read loop below would never see the
        // end of the pipe.
        close(fds[1]);
        std::string said;
        char piece[512];
        for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;) said.append(piece, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        // Waits only after the pipe is drained: a child blocked on a full pipe could not exit.
        // This also reaps it.
        waitpid(child, &status, 0);
        // A child killed by a signal counts as failed too, with whatever it had said until then.
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, said};
    }

    void TearDown() override { Sim.reset(); }

    test::TempFolder Folder;
    std::unique_ptr<test::TProgrammedSim> Sim;
};

// The first switch sets up the target, one write follows, and the second switch checks both the
// outcome and what is now at the path.
TEST_P(FileTargets, RefusesWhatIsNoFileAndKeepsWhatWasThere) {
    const TRow& row = GetParam();
    const std::string out = Folder.File("out");
    const std::string real = Folder.File("real");
    // The stream is closed at the end of its statement, before chmod, so even mode 0444 can be
    // given to a file just filled. chmod also sets the exact mode, whatever the umask.
    const auto writeOld = [](const std::string& path, mode_t mode) {
        std::ofstream(path, std::ios::binary) << kOld;
        chmod(path.c_str(), mode);
    };
    switch (row.Target) {
        case TTarget::Regular:
        // With the common umask 022 a new file would get 0644, so 0640 shows whether the old
        // permissions were carried over.
        case TTarget::FullDisk: writeOld(out, 0640); break;
        case TTarget::LinkToFile:
            writeOld(real, 0640);
            // The link is relative and resolves from its own folder, so it leads to the file
            // `real` names.
            fs::create_symlink("real", out);
            break;
        case TTarget::DanglingLink: fs::create_symlink("real", out); break;
        // Nobody reads this FIFO, so a plain open for writing would block; the writer has to find
        // out what it is beforehand.
        case TTarget::Fifo: ASSERT_EQ(mkfifo(out.c_str(), 0600), 0); break;
        case TTarget::Folder: fs::create_directory(out); break;
        // Root may normally write a 0444 file all the same, so when the tests run as root the
        // refusal has to come from looking at the mode, not from a failed open.
        case TTarget::ReadOnly: writeOld(out, 0444); break;
        case TTarget::Device:
            // The skip leaves the test at once, so nothing is written in this row.
            if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
            // The null device's numbers: nothing is lost if a write reached it.
            ASSERT_EQ(mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
            break;
    }

    const TWriteResult r = Write(out, row.Target == TTarget::FullDisk);
    SCOPED_TRACE(r.Said);
    const std::string magic = MagicOf(row.Writer);
    switch (row.Target) {
        case TTarget::Regular:
            EXPECT_TRUE(r.Ok);
            // Only the leading bytes are compared: enough to tell that the new content replaced
            // kOld and is of the writer's format.
            EXPECT_EQ(test::FileBytes(out).substr(0, magic.size()), magic);
            EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));  // the file keeps its permissions
            break;
        case TTarget::LinkToFile:
        case TTarget::DanglingLink:
            // The link stays and now leads to the new content.
            EXPECT_TRUE(r.Ok);
            // Renaming a temporary file onto the link's own path would turn it into a regular
            // file; the write has to go to where the link leads.
            EXPECT_TRUE(IsLink(out));
            EXPECT_EQ(fs::read_symlink(out), "real");
            EXPECT_EQ(test::FileBytes(real).substr(0, magic.size()), magic);
            break;
        case TTarget::Fifo:
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Said.find("it is a FIFO"), std::string::npos);
            EXPECT_EQ(TypeOf(out), S_IFIFO);
            break;
        case TTarget::Folder:
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Said.find("it is a folder"), std::string::npos);
            EXPECT_EQ(TypeOf(out), S_IFDIR);
            // A temporary file put inside the folder would show here; the check at the end looks
            // only at the folder around it.
            EXPECT_TRUE(fs::is_empty(out));
            break;
        case TTarget::ReadOnly:
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Said.find("it is read-only"), std::string::npos);
            EXPECT_EQ(test::FileBytes(out), kOld);
            EXPECT_EQ(fs::status(out).permissions(), fs::perms(0444));
            break;
        case TTarget::Device:
            EXPECT_FALSE(r.Ok);
            EXPECT_NE(r.Said.find("it is a character device"), std::string::npos);
            EXPECT_EQ(TypeOf(out), S_IFCHR);
            break;
        case TTarget::FullDisk:
            EXPECT_FALSE(r.Ok);
            // The size limit reports EFBIG, where a disk that is really full would give ENOSPC.
            // The system's own reason has to reach the user.
            EXPECT_NE(r.Said.find(std::strerror(EFBIG)), std::string::npos);
            EXPECT_EQ(test::FileBytes(out), kOld);
            break;
    }
    // The message names the file.
    if (!r.Ok) {
        // The whole path is looked for, also for links and other special targets, as the user gave
        // it.
        EXPECT_NE(r.Said.find(out), std::string::npos);
    }
    // No temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(Folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".pbxprog-", 0), std::string::npos) << entry.path();
}

// Three writers times eight targets make 24 rows.
std::vector<TRow> Rows() {
    std::vector<TRow> rows;
    for (TWriter w : {TWriter::Backup, TWriter::Export, TWriter::SaveAll})
        for (TTarget t : {TTarget::Regular, TTarget::LinkToFile, TTarget::DanglingLink, TTarget::Fifo, TTarget::Folder,
                          TTarget::ReadOnly, TTarget::Device, TTarget::FullDisk})
            rows.push_back({w, t});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(WritersAndTargets, FileTargets, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TRow>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, as in "backup_fifo"; the names given by WriterName and
                             // TargetName have to keep to that.
                             return std::string(WriterName(info.param.Writer)) + "_" + TargetName(info.param.Target);
                         });

}  // namespace
}  // namespace pbx
