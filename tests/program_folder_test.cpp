// Where the desktop program keeps its settings: beside itself only when it runs
// from a folder of its own, never in a folder a package installed it into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/program_folder.h"

namespace pbx {
namespace {

// Runs IsInstalledProgramFolder over a table of folders, each row holding its three arguments and
// the answer expected. Cases() builds the rows for the platform being compiled, and the one test
// walks them. A mismatch prints the row's description and the remaining rows still run.
struct FolderCase {
    const char* what;
    std::string folder;
    // False makes the expected answer true even outside the system folders, as for
    // /srv/tools/pbxprog.
    bool writable;
    std::string installFolder;
    bool installed;
};

std::vector<FolderCase> Cases() {
#ifndef _WIN32
    // Near misses rule out a bare prefix comparison: /usr2/pbxprog begins with /usr, and bin2 with
    // bin, yet neither counts as installed. A trailing slash on either path must not change the
    // answer.
    return {
        {"a build tree", "/home/ann/pbxprog/build/pbxprog", true, "/usr/local/bin", false},
        {"a folder carried on a stick", "/media/ann/STICK/pbxprog", true, "/usr/bin", false},
        {"a folder the user cannot write", "/srv/tools/pbxprog", false, "", true},
        {"the package's folder, which root can write", "/usr/bin", true, "/usr/bin", true},
        {"/usr/bin with another install folder", "/usr/bin", true, "/home/ann/.local/bin", true},
        {"below /usr, written with a trailing slash", "/usr/local/bin/", true, "", true},
        {"below /opt", "/opt/pbxprog/bin", true, "", true},
        {"the install folder outside /usr", "/home/ann/.local/bin", true, "/home/ann/.local/bin", true},
        {"the install folder given with a trailing slash", "/home/ann/.local/bin", true, "/home/ann/.local/bin/", true},
        {"a folder whose name only begins like /usr", "/usr2/pbxprog", true, "", false},
        {"a folder beside the install folder", "/home/ann/.local/bin2", true, "/home/ann/.local/bin", false},
    };
#else
    const char* programFiles = std::getenv("ProgramFiles");
    // A std::string must not be built from a null pointer, hence the fallback. With it, the third
    // row becomes "C:\Program Files Tools\pbxprog", a sibling of Program Files and so not
    // installed.
    const std::string top = programFiles ? programFiles : "C:\\Program Files";
    return {
        {"below Program Files", top + "\\pbxprog", true, "", true},
        {"below Program Files, with forward slashes", top + "/pbxprog/", true, "", true},
        {"a folder whose name only begins like Program Files", top + " Tools\\pbxprog", true, "", false},
        {"a folder carried on a stick", "E:\\pbxprog", true, "", false},
        {"a folder the user cannot write", "C:\\Tools\\pbxprog", false, "", true},
        {"the install folder", "D:/Tools/pbxprog/bin", true, "D:/Tools/pbxprog/bin", true},
        {"a relative folder", "pbxprog", true, "", false},
    };
#endif
}

TEST(ProgramFolder, InstalledOrOwnFolder) {
    // The loop keeps the returned vector alive until it ends, so the references stay valid.
    for (const FolderCase& c : Cases())
        EXPECT_EQ(IsInstalledProgramFolder(c.folder, c.writable, c.installFolder), c.installed) << c.what;
}

}  // namespace
}  // namespace pbx
