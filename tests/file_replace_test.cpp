// The replacing write under every file written (workbooks, programme files,
// saves), on the targets every system has: a file is replaced whole, a new
// one is made, a folder, a device and a read-only file are refused with what
// they are, and a failed write keeps the old file. Nothing is left beside the
// target. (Links, FIFOs, full disks: file_targets_test, Linux only.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_text.h"
#include "support/temp_folder.h"
#include "workbook/atomic_file.h"

namespace pbx {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes "new\r\n\x1A" (bytes a text-mode file would change) to path; the error text, or "".
std::string Replace(const std::string& path) {
    try {
        ReplaceFileAtomically(path, ".tmp", [](FILE* f) { std::fputs("new\r\n\x1A", f); });
    } catch (const EFileReplaceError& e) {
        return e.what();
    }
    return "";
}

int EntriesIn(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(FileReplace, AFileIsReplacedWholeAndANewOneMade) {
    test::TempFolder dir;
    Put(dir.File("old.bin"), "the old content, longer than the new");
    EXPECT_EQ(Replace(dir.File("old.bin")), "");
    EXPECT_EQ(test::FileBytes(dir.File("old.bin")), "new\r\n\x1A");
    EXPECT_EQ(Replace(dir.File("made.bin")), "");
    EXPECT_EQ(test::FileBytes(dir.File("made.bin")), "new\r\n\x1A");
    EXPECT_EQ(EntriesIn(dir.Path()), 2);  // no temporary file left
}

TEST(FileReplace, WhatIsNoFileOrIsReadOnlyIsRefusedAndKept) {
    test::TempFolder dir;
    fs::create_directory(dir.File("folder"));
    EXPECT_NE(Replace(dir.File("folder")).find("it is a folder"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));

    Put(dir.File("locked.bin"), "kept");
    fs::permissions(dir.File("locked.bin"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_NE(Replace(dir.File("locked.bin")).find("it is read-only"), std::string::npos);
    EXPECT_EQ(test::FileBytes(dir.File("locked.bin")), "kept");
    fs::permissions(dir.File("locked.bin"), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(EntriesIn(dir.Path()), 2);

#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_NE(Replace(device).find("a character device"), std::string::npos) << Replace(device);
}

TEST(FileReplace, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    test::TempFolder dir;
    Put(dir.File("old.bin"), "kept");
    try {
        ReplaceFileAtomically(dir.File("old.bin"), ".tmp", [](FILE* f) {
            std::fputs("half", f);
            throw EFileReplaceError("the disk is full");
        });
        ADD_FAILURE() << "no error raised";
    } catch (const EFileReplaceError& e) {
        EXPECT_STREQ(e.what(), "the disk is full");
    }
    EXPECT_EQ(test::FileBytes(dir.File("old.bin")), "kept");
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}

}  // namespace
}  // namespace pbx
