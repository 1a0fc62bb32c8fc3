/*
 * Replaces a file by filling a new one in the same folder and renaming it over the target. The
 * caller's write function supplies the content; flush, sync and close must all succeed before the
 * rename, so a failure up to then leaves the target's content alone. Failures found here are
 * raised as EFileReplaceError, and once the new file is open they pass through abandon, which
 * deletes it first.
 */
#include "workbook/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/file_ops.h"

namespace pbx {

namespace {

std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    // A bare name such as "book.xls" lies in the current folder, so its new file is made under
    // "./".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ErrnoText(int e) { return SystemErrorText(e); }

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write) {
    auto fail = [](const std::string& why) -> void { throw EFileReplaceError(why); };
    if (path.empty()) fail("no file name given");
    if (IsFolder(path)) fail("it is a folder");

    // A new file beside the target, never an existing one (O_EXCL).
    const std::string folder = FolderOf(path);
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        temp = folder + "/.pbxprog-" + suffix + tempSuffix;
        fd = CreateNewFile(temp);
        // EEXIST only means that the random name is taken, so the loop tries another, up to 100
        // times; other errors end it at once.
        if (fd < 0 && errno != EEXIST) fail(ErrnoText(errno));
    }
    if (fd < 0) fail("no temporary file could be made in its folder");
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // Saved first, because close and RemoveFile may change errno.
        const int e = errno;
        close(fd);
        RemoveFile(temp);
        fail(ErrnoText(e));
    }
    auto abandon = [&](const std::string& why) {
        if (file) std::fclose(file);
        RemoveFile(temp);
        fail(why);
    };
    try {
        write(file);
    } catch (const EFileReplaceError& e) {
        abandon(e.what());
    } catch (...) {
        std::fclose(file);
        RemoveFile(temp);
        throw;
    }
    // An existing file keeps its permissions.
    CopyFileMode(fd, path);
    if (std::fflush(file) != 0 || !SyncFile(fd)) abandon(ErrnoText(errno));
    const int rc = std::fclose(file);
    // The stream is gone even when fclose fails; null keeps abandon from closing it twice.
    file = nullptr;
    if (rc != 0) abandon(ErrnoText(errno));
    if (!ReplaceByRename(temp, path)) abandon(ErrnoText(errno));
}

}  // namespace pbx
