#include "workbook/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pbx {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ErrnoText(int e) { return std::strerror(e); }

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write) {
    auto fail = [](const std::string& why) -> void { throw EFileReplaceError(why); };
    if (path.empty()) fail("no file name given");
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fail("it is a folder");

    // A new file beside the target, never an existing one (O_EXCL).
    const std::string folder = FolderOf(path);
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        temp = folder + "/.pbxprog-" + suffix + tempSuffix;
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail(ErrnoText(errno));
    }
    if (fd < 0) fail("no temporary file could be made in its folder");
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int e = errno;
        close(fd);
        unlink(temp.c_str());
        fail(ErrnoText(e));
    }
    auto abandon = [&](const std::string& why) {
        if (file) std::fclose(file);
        unlink(temp.c_str());
        fail(why);
    };
    try {
        write(file);
    } catch (const EFileReplaceError& e) {
        abandon(e.what());
    } catch (...) {
        std::fclose(file);
        unlink(temp.c_str());
        throw;
    }
    // An existing file keeps its permissions.
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    if (std::fflush(file) != 0 || fsync(fd) != 0) abandon(ErrnoText(errno));
    const int rc = std::fclose(file);
    file = nullptr;
    if (rc != 0) abandon(ErrnoText(errno));
    if (rename(temp.c_str(), path.c_str()) != 0) abandon(ErrnoText(errno));
}

}  // namespace pbx
