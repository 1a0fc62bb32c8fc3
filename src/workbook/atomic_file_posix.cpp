// The file rules of atomic_file.h on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "workbook/atomic_file.h"

namespace pbx {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "book.xls" gives ".", "/book.xls" gives "/" and "/data/book.xls" gives "/data".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ErrnoText(int e) { return std::strerror(e); }

[[noreturn]] void Fail(const std::string& why) { throw EFileReplaceError(why); }

// What a file that is no regular file is, for the message.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Data and name on disk: a crash after the rename keeps the new file.
void SyncFolder(const std::string& folder) {
    // Failures are passed over here: the rename is already done, so the new content is in place
    // either way.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// Follows the links one at a time with lstat, which looks at the link itself. A name that lstat
// cannot find is returned as it stands, so a link to a file that does not exist yet leads to the
// file to create.
std::string FileToReplace(const std::string& path) {
    std::string current = path;
    // A loop is recognised by its length: after 40 links without reaching an end the search gives
    // up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n < 0) Fail("its symbolic link cannot be read: " + ErrnoText(errno));
        // readlink writes no terminating zero, so the length has to come from n.
        const std::string next(target, static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link, not from the current one:
        // "/data/cur" naming "v2/a.xls" leads to "/data/v2/a.xls".
        current = !next.empty() && next[0] == '/' ? next : FolderOf(current) + "/" + next;
    }
    Fail("its symbolic links lead round in a loop");
}

void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write) {
    if (path.empty()) Fail("no file name given");
    const std::string target = FileToReplace(path);
    const std::string via = target == path ? std::string() : " (the file its symbolic link names, " + target + ")";
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    // ENOENT means a new file is to be created; any other error leaves it unclear what stands
    // there, so nothing is written.
    if (!exists && errno != ENOENT) Fail(ErrnoText(errno) + via);
    // These checks are needed because rename asks for write permission on the folder, not on the
    // file: it would replace a read-only file or a FIFO without complaint.
    if (exists) {
        if (!S_ISREG(st.st_mode)) Fail("it is " + KindOf(st.st_mode) + via + ", not a file that can be replaced");
        // The write bits, not only access(): an administrator may replace anything.
        if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
            Fail("it is read-only" + via + "; make it writable or choose another name");
    }

    // A new file beside the target, never an existing one (O_EXCL).
    const std::string folder = FolderOf(target);
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        temp = folder + "/.pbxprog-" + suffix + tempSuffix;
        // A new target keeps these permissions, 0666 less the umask; for an existing one they are
        // replaced further down.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) Fail(ErrnoText(errno) + " (in the folder " + folder + ")");
    }
    if (fd < 0) Fail("no temporary file could be made in its folder");
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int e = errno;
        close(fd);
        unlink(temp.c_str());
        Fail(ErrnoText(e));
    }
    // The text in why is built before the call, so closing and deleting here cannot change the
    // errno it reports.
    auto abandon = [&](const std::string& why) {
        if (file) std::fclose(file);
        unlink(temp.c_str());
        Fail(why);
    };
    try {
        write(file);
    } catch (const EFileReplaceError& e) {
        abandon(e.what());
    } catch (...) {
        // Exceptions of other types go on to the caller unchanged, but the stream and the new file
        // are cleared away first.
        std::fclose(file);
        unlink(temp.c_str());
        throw;
    }
    // An existing file keeps its permissions.
    if (exists) fchmod(fd, st.st_mode & 07777);
    // The order matters: fflush hands the stream's buffer to the system, and only then can fsync
    // bring those bytes to the disk.
    if (std::fflush(file) != 0 || fsync(fd) != 0) abandon(ErrnoText(errno));
    const int rc = std::fclose(file);
    file = nullptr;
    if (rc != 0) abandon(ErrnoText(errno));
    // Both names are in the same folder, so rename swaps the file in one step and a reader finds
    // either the old content or the new.
    if (rename(temp.c_str(), target.c_str()) != 0) abandon(ErrnoText(errno));
    SyncFolder(folder);
}

}  // namespace pbx
