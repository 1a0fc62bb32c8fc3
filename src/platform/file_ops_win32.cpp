/*
 * Windows versions of the file calls. Each UTF-8 name goes through WidePath to a wide-character
 * call. The C library calls set errno themselves, while MoveFileExW reports through GetLastError
 * and has its code translated.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/text_win32.h"

namespace pbx {

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return ::_wfopen(WidePath(path).c_str(), WidePath(mode).c_str());
}

int OpenFileForReading(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // EACCES is also what opening a folder gives, so the attributes decide between the two. For a
    // file that is really denied, errno stays EACCES.
    if (fd < 0 && errno == EACCES) {
        // A folder cannot be opened as a file here (Linux opens it, and fstat says what it is).
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
    }
    return fd;
}

bool CanCreateFileIn(const std::string& folder) {
    // An empty folder becomes ".", since a name starting with a backslash would mean the root of
    // the current drive.
    const std::string base = (folder.empty() ? std::string(".") : folder) + "\\.pbxprog-probe-" +
                             std::to_string(::GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = WidePath(base + "-" + std::to_string(attempt));
        const int fd = ::_wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            ::_close(fd);
            ::_wunlink(name.c_str());
            return true;
        }
        // Only a name already taken is worth another number; with a denied folder, each further
        // attempt would fail alike.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplaceByRename(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy
    // that is not one replacing step.
    if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = ErrnoFromWin32(::GetLastError());
    return false;
}

bool RemoveFile(const std::string& path) { return ::_wunlink(WidePath(path).c_str()) == 0; }

bool NothingAt(const std::string& path) {
    if (::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    // Read straight after the failing call, before another one can overwrite it. Other errors,
    // such as a denied folder, do not prove that the name is free, so they give false.
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Programme files are small: they are read rather than mapped.
const char* MapFileReadOnly(int, std::size_t) { return nullptr; }
void UnmapFile(const char*, std::size_t) {}

std::string UserDataFolder() {
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (!appData || !*appData) return "";
    return Utf8FromWide(appData) + "\\pbxprog";
}

std::vector<std::string> InstalledProgramsFolders() {
    std::vector<std::string> folders;
    // Variables that are unset or empty are left out. The list may name one folder twice: in a
    // 64-bit process, ProgramFiles and ProgramW6432 usually agree.
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
        if (const wchar_t* folder = ::_wgetenv(name); folder && *folder) folders.push_back(Utf8FromWide(folder));
    return folders;
}

const char* const TextLineEnd = "\r\n";

std::string SystemErrorText(int e) { return ErrnoTextWin32(e); }

}  // namespace pbx
