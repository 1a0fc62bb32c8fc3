/*
 * Finds out whether a file could be written before any work is spent on its contents. The tests go
 * from the path to the file already there and then to its folder, and the first that fails
 * supplies the reason. RefuseUnwritableTarget turns that reason into a message and an exit status.
 */
#include "target_check.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "exit_status.h"
#include "platform/file_ops.h"
#include "workbook/atomic_file.h"

namespace pbxctl {

namespace fs = std::filesystem;

namespace {

// What a target that is no regular file is, in the words of the file writer's own refusal.
std::string KindOf(const fs::file_status& status) {
    if (fs::is_fifo(status)) return "a FIFO (named pipe)";
    if (fs::is_character_file(status)) return "a character device";
    if (fs::is_block_file(status)) return "a block device";
    if (fs::is_socket(status)) return "a socket";
    return "no regular file";
}

}  // namespace

std::optional<std::string> TargetProblem(const std::string& path) {
    if (path.empty()) return "no file name given";
    std::string target;
    try {
        target = pbx::FileToReplace(path);  // a symbolic link's file is replaced in its own folder
    } catch (const pbx::EFileReplaceError& e) {
        return std::string(e.what());
    }
    // Filled only when the path was a symbolic link, so that the message explains a file the user
    // did not type.
    const std::string via = target == path ? std::string() : " (the file its symbolic link names, " + target + ")";
    std::error_code ec;
    // With an error code this does not throw; a missing file fails both tests below and only its
    // folder is checked.
    const fs::file_status status = fs::status(pbx::Utf8Path(target), ec);
    if (fs::is_directory(status)) return "it is a folder" + via + "; give a file name";
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return "it is " + KindOf(status) + via + ", not a file that can be replaced";
        // Refused only when all three write bits are off: mode 0444 is refused, 0644 passes.
        if ((status.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
            fs::perms::none)
            return "it is read-only" + via + "; make it writable or choose another name";
    }
    fs::path folder = pbx::Utf8Path(target).parent_path();
    // A bare name such as "backup.dat" has no parent path and means the current folder.
    if (folder.empty()) folder = ".";
    const std::u8string name = folder.u8string();
    // Copies the char8_t units one by one, so the name stays UTF-8 in a plain string.
    const std::string folderName(name.begin(), name.end());
    if (!fs::is_directory(folder, ec)) return "its folder " + folderName + " does not exist";
    if (!pbx::CanCreateFileIn(folderName))
        return "no file can be made in its folder " + folderName + ": " + pbx::SystemErrorText(errno);
    return std::nullopt;
}

std::optional<int> RefuseUnwritableTarget(const std::string& path) {
    const std::optional<std::string> problem = TargetProblem(path);
    if (!problem) return std::nullopt;
    std::fprintf(stderr, "pbxctl: %s cannot be written: %s; nothing was read from the PBX\n", path.c_str(),
                 problem->c_str());
    return ExitBadFile;
}

}  // namespace pbxctl
