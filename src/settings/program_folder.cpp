/*
 * Decides whether a program folder counts as an installed one, from its writable flag and a
 * comparison of normalized path texts.
 */
#include "settings/program_folder.h"

#include <filesystem>

#include "platform/file_ops.h"

namespace pbx {
namespace {

// "/usr/bin/" and "/usr/./bin" are "/usr/bin".
std::filesystem::path Normal(const std::string& folder) {
    std::filesystem::path p = std::filesystem::path(folder).lexically_normal();
    // A trailing slash leaves an empty last part, which would make equal folders differ; the root
    // keeps its slash.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

// Compares whole parts, so "/usr/binary" is not below "/usr/bin", while a folder is below itself.
bool IsBelow(const std::filesystem::path& folder, const std::filesystem::path& top) {
    auto f = folder.begin();
    for (auto t = top.begin(); t != top.end(); ++t, ++f)
        if (f == folder.end() || *f != *t) return false;
    return true;
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder, bool writable, const std::string& installFolder) {
    if (!writable) return true;
    const std::filesystem::path p = Normal(folder);
    if (!p.is_absolute()) return false;
    for (const std::string& top : InstalledProgramsFolders())
        if (IsBelow(p, Normal(top))) return true;
    // Only the install folder itself matches here, not its subfolders.
    return !installFolder.empty() && p == Normal(installFolder);
}

}  // namespace pbx
