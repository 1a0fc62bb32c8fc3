/*
 * Thin POSIX versions of the file calls: names go to the system as plain bytes, and a failing
 * system call leaves its reason in errno. The probe and the non-blocking open are the two places
 * with more than one step.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace pbx {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int OpenFileForReading(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. It is cleared again below, as
    // it would otherwise stay on the descriptor and affect reads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

bool CanCreateFileIn(const std::string& folder) {
    // An empty folder means the current one; without the "." the name would start at the root.
    const std::string base = (folder.empty() ? std::string(".") : folder) + "/.pbxprog-probe-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + "-" + std::to_string(attempt);
        // O_EXCL makes the open fail on an existing name, so the file unlinked below is the one
        // made here.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplaceByRename(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool NothingAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

const char* MapFileReadOnly(int fd, std::size_t size) {
    // mmap refuses a length of 0, so an empty file goes the caller's reading way.
    if (size == 0) return nullptr;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    return map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
}

void UnmapFile(const char* map, std::size_t size) {
    if (map) ::munmap(const_cast<char*>(map), size);
}

std::string UserDataFolder() { return ""; }

std::vector<std::string> InstalledProgramsFolders() { return {"/usr", "/opt"}; }

const char* const TextLineEnd = "\n";

std::string SystemErrorText(int e) { return std::strerror(e); }

}  // namespace pbx
