#pragma once
// The file-system calls whose form differs between Linux and Windows: file
// names are UTF-8 on both, files are always opened in binary mode and never
// handed to child programs, and a replacing rename replaces (Windows' own
// rename refuses an existing target). file_ops_posix.cpp and
// file_ops_win32.cpp implement them; failures set errno.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pbx {

// A UTF-8 file name as a path the standard library opens (a narrow name
// would be read in the ANSI code page on Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
// std::fopen for a UTF-8 file name.
std::FILE* OpenFile(const std::string& path, const char* mode);

// An existing file opened for reading; -1 on failure. Where the system cannot
// open a folder as a file (Windows), a folder fails with EISDIR. A FIFO or a
// device opens at once without waiting for a writer or a line (the caller's
// check that it is a regular file refuses it); reads then wait as usual.
int OpenFileForReading(const std::string& path);
// Whether a new file can be made in the folder: one is created there (never
// an existing one) and removed again. False with errno set otherwise.
bool CanCreateFileIn(const std::string& folder);
// Renames `from` over `to`, replacing a file there, and returns once the
// rename itself is on the disk where the system can tell.
bool ReplaceByRename(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Whether nothing at all stands at the path (ENOENT); false also when the
// system cannot tell, so that the caller's own open names the reason.
bool NothingAt(const std::string& path);

// The whole open file mapped read-only, or nullptr when it cannot be (the
// caller then reads it); UnmapFile releases it.
const char* MapFileReadOnly(int fd, std::size_t size);
void UnmapFile(const char* map, std::size_t size);

// The user's own folder for the program's files where the program's folder
// cannot take them: %APPDATA%\pbxprog on Windows; empty elsewhere (there the
// desktop program chooses its configuration folder itself).
std::string UserDataFolder();
// The folders the system's installers own: /usr and /opt on Linux, the
// Program Files folders on Windows.
std::vector<std::string> InstalledProgramsFolders();
// The line ending of the platform's text files ("\r\n" on Windows).
extern const char* const TextLineEnd;

// The text of an errno value, also for the network and device errors the
// Windows C library has no text for.
std::string SystemErrorText(int e);

}  // namespace pbx
