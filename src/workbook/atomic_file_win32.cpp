// The file rules of atomic_file.h on Windows. File names are UTF-8 and go to
// the system's wide-character calls; the new file is opened in binary mode.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/file_ops.h"
#include "platform/text_win32.h"
#include "workbook/atomic_file.h"

namespace pbx {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string Win32Text(DWORD error) { return SystemErrorText(ErrnoFromWin32(error)); }

[[noreturn]] void Fail(const std::string& why) { throw EFileReplaceError(why); }

// A handle that closes itself.
class THandle {
public:
    explicit THandle(HANDLE h) : H(h) {}
    ~THandle() {
        if (Ok()) ::CloseHandle(H);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    bool Ok() const { return H != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return H; }

private:
    HANDLE H;
};

// Opens what stands at the path without reading or writing it, following links.
HANDLE OpenForQuestions(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What a file that is no regular file is, for the message; empty for a file.
std::string KindOf(DWORD attributes, HANDLE handle) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK: return "";
        case FILE_TYPE_CHAR: return "a character device";
        case FILE_TYPE_PIPE: return "a pipe";
        default: return "not a regular file";
    }
}

// The final path the system gives in its long form ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), as a name the other calls take.
std::string PlainPath(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + Utf8FromWide(path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0) return Utf8FromWide(path.substr(4));
    return Utf8FromWide(path);
}

}  // namespace

// A symbolic link (a reparse point) is replaced through the file it names;
// anything else is replaced where it stands.
std::string FileToReplace(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    const THandle file(OpenForQuestions(wide));
    if (!file.Ok()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_CANT_RESOLVE_FILENAME) Fail("its symbolic links lead round in a loop");
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            Fail("its symbolic link names a file that does not exist; create that file first or choose another name");
        Fail("its symbolic link cannot be followed: " + Win32Text(error));
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) Fail("its symbolic link cannot be followed: " + Win32Text(::GetLastError()));
        if (n < final.size()) {
            final.resize(n);
            return PlainPath(final);
        }
        final.resize(n + 1);
    }
}

void ReplaceFileAtomically(const std::string& path, const std::string& tempSuffix,
                           const std::function<void(FILE*)>& write) {
    if (path.empty()) Fail("no file name given");
    const std::string target = FileToReplace(path);
    const std::string via = target == path ? std::string() : " (the file its symbolic link names, " + target + ")";
    const std::wstring wideTarget = WidePath(target);
    const DWORD attributes = ::GetFileAttributesW(wideTarget.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) Fail(Win32Text(error) + via);
    } else {
        const THandle existing(OpenForQuestions(wideTarget));
        if (!existing.Ok()) Fail(Win32Text(::GetLastError()) + via);
        const std::string kind = KindOf(attributes, existing.Get());
        if (!kind.empty()) Fail("it is " + kind + via + ", not a file that can be replaced");
        if (attributes & FILE_ATTRIBUTE_READONLY)
            Fail("it is read-only" + via + "; make it writable or choose another name");
    }

    // A new file beside the target, never an existing one.
    const std::string folder = FolderOf(target);
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        temp = folder + "\\.pbxprog-" + suffix + tempSuffix;
        fd = ::_wopen(WidePath(temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) Fail(SystemErrorText(errno) + " (in the folder " + folder + ")");
    }
    if (fd < 0) Fail("no temporary file could be made in its folder");
    FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        const int e = errno;
        ::_close(fd);
        RemoveFile(temp);
        Fail(SystemErrorText(e));
    }
    auto abandon = [&](const std::string& why) {
        if (file) std::fclose(file);
        RemoveFile(temp);
        Fail(why);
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
    if (std::fflush(file) != 0 || ::_commit(fd) != 0) abandon(SystemErrorText(errno ? errno : EIO));
    const int rc = std::fclose(file);
    file = nullptr;
    if (rc != 0) abandon(SystemErrorText(errno));
    // The rename is on the disk when it returns (write-through).
    if (!ReplaceByRename(temp, target)) abandon(SystemErrorText(errno));
}

}  // namespace pbx
