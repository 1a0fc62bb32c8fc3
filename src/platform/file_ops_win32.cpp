#include "platform/file_ops.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/text_win32.h"

namespace pbx {

int OpenFileForReading(const std::string& path) {
    return ::_wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateNewFile(const std::string& path) {
    return ::_wopen(WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

bool SyncFile(int fd) {
    if (::_commit(fd) == 0) return true;
    errno = errno ? errno : EIO;
    return false;
}

// Windows files have no permission bits beyond read-only, which a replaced
// file must not pass on to its successor (it could then never be written again).
void CopyFileMode(int, const std::string&) {}

bool ReplaceByRename(const std::string& from, const std::string& to) {
    if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = ErrnoFromWin32(::GetLastError());
    return false;
}

bool RemoveFile(const std::string& path) { return ::_wunlink(WidePath(path).c_str()) == 0; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Programme files are small: they are read rather than mapped.
const char* MapFileReadOnly(int, std::size_t) { return nullptr; }
void UnmapFile(const char*, std::size_t) {}

std::string UserDataFolder() {
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (!appData || !*appData) return "";
    return Utf8FromWide(appData) + "\\pbxprog";
}

const char* const TextLineEnd = "\r\n";

std::string SystemErrorText(int e) { return ErrnoTextWin32(e); }

}  // namespace pbx
