// The receive ring position, the hex dump and the diagnostic file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "link/circular_pointer.h"
#include "platform/file_ops.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

// Checks a position that moves round an 8192-byte ring, the hex text made from byte strings, and
// the text file that takes diagnostic output. The ring tests lay their positions over one zeroed
// vector owned by the fixture, so positions made in the same test see each other's bytes. The file
// tests work in a temporary folder and change settings that outlive a test, the command line and
// the default folder, so these are put back when each test ends.
class RingTest : public ::testing::Test {
protected:
    static constexpr std::size_t kSize = 8192;
    std::vector<uint8_t> storage = std::vector<uint8_t>(kSize, 0);
    // Each call makes an independent position over the same storage, so one can act as writer and
    // another as reader.
    TCircularPChar At(std::size_t index) {
        TCircularPChar p(storage.data(), kSize);
        p.SetIndex(index);
        return p;
    }
};

TEST_F(RingTest, CreateStartsAtTheBufferStart) {
    TCircularPChar p(storage.data(), kSize);
    EXPECT_EQ(p.Cur, storage.data());
    EXPECT_EQ(p.BufStart, storage.data());
    EXPECT_EQ(p.BufEnd, storage.data() + kSize);
    EXPECT_EQ(p.BufSize, kSize);
}

TEST_F(RingTest, OffsetWrapsOnceEitherWay) {
    TCircularPChar p(storage.data(), kSize);
    // The last valid byte. BufEnd lies one past it and is never a position to read from.
    uint8_t* last = storage.data() + kSize - 1;
    EXPECT_EQ(p.Offset(last, 1), p.BufStart);
    EXPECT_EQ(p.Offset(p.BufStart, -1), last);
    EXPECT_EQ(p.Next(last), p.BufStart);
    // 1 - 8192 is -8191, and 10 - 8191 = -8181 lies before the start; adding one ring gives 11.
    EXPECT_EQ(p.Offset(p.BufStart + 10, 1 - static_cast<std::ptrdiff_t>(kSize)), p.BufStart + 11);
    // 10 + 8191 = 8201 runs past the end; taking off one ring gives 9.
    EXPECT_EQ(p.Offset(p.BufStart + 10, static_cast<std::ptrdiff_t>(kSize) - 1), p.BufStart + 9);
    EXPECT_EQ(p.Offset(p.BufStart + 10, 0), p.BufStart + 10);
}

TEST_F(RingTest, OffsetBeyondOneRingStaysInside) {
    TCircularPChar p(storage.data(), kSize);
    // Exactly one ring, 24581 forward and 16391 back. A single correction by the ring size would
    // leave the last two outside the buffer.
    for (std::ptrdiff_t n : {std::ptrdiff_t(kSize), std::ptrdiff_t(3 * kSize + 5), -std::ptrdiff_t(2 * kSize) - 7}) {
        uint8_t* q = p.Offset(p.BufStart + 3, n);
        EXPECT_GE(q, p.BufStart);
        EXPECT_LT(q, p.BufEnd);
    }
    // 3 + 24581 = 24584, and three rings are 24576, which leaves index 8.
    EXPECT_EQ(p.Offset(p.BufStart + 3, 3 * kSize + 5), p.BufStart + 8);
}

TEST_F(RingTest, DistanceAndTextFollowTheWrap) {
    // Index 8187 to index 3 crosses the end: five bytes up to the end and three from the start
    // make 8.
    TCircularPChar from = At(kSize - 5);
    TCircularPChar to = At(3);
    for (int i = 0; i < 5; ++i) storage[kSize - 5 + i] = static_cast<uint8_t>(0xE0 + i);
    for (int i = 0; i < 3; ++i) storage[i] = static_cast<uint8_t>(0x10 + i);
    EXPECT_EQ(from.DistanceTo(to), 8u);
    EXPECT_EQ(from.TextTo(to), Hex("E0 E1 E2 E3 E4 10 11 12"));
    // The way back does not wrap: 8187 - 3 = 8184, the rest of the ring.
    EXPECT_EQ(to.DistanceTo(from), kSize - 8);
    // Equal positions mean nothing to read, not a full ring, so a writer must never get a whole
    // ring ahead of its reader.
    EXPECT_EQ(from.DistanceTo(from), 0u);
    EXPECT_TRUE(from.TextTo(from).empty());
}

TEST_F(RingTest, PutCharStoresAndWrapsAndCharAtDoesNotMove) {
    TCircularPChar w = At(kSize - 4);
    const ByteString batch = Hex("01 02 03 04 05 06 07 08 09 0A");
    // From index 8188 the bytes 01 to 04 fill the ring's end and 05 to 0A go to indexes 0 to 5,
    // which leaves the writer at 6.
    for (unsigned char c : batch) w.PutChar(c);
    EXPECT_EQ(w.Index(), 6u);
    TCircularPChar r = At(kSize - 4);
    EXPECT_EQ(r.TextTo(w), batch);
    EXPECT_EQ(r.CharAt(4), 0x05);
    // Index 8187 lies just before the batch and still holds the fixture's zero.
    EXPECT_EQ(r.CharAt(-1), 0x00);
    EXPECT_EQ(r.Index(), kSize - 4);
    // 8188 + 9 = 8197 wraps to 5; the single step after it catches up with the writer.
    r.Advance(9);
    EXPECT_EQ(r.Index(), 5u);
    r.Increment();
    EXPECT_TRUE(r == w);
}

TEST_F(RingTest, CopiesShareTheBufferAndResetGoesToTheStart) {
    TCircularPChar a = At(100);
    TCircularPChar b = TCircularPChar::CreateFrom(a);
    b.Advance(7);
    EXPECT_EQ(a.Index(), 100u);
    EXPECT_EQ(b.BufStart, a.BufStart);
    // Stores at index 107 and moves b on to 108. Position a, still at 100, sees the byte at offset
    // 7.
    b.PutChar(0x42);
    EXPECT_EQ(a.CharAt(7), 0x42);
    a.Assign(b);
    EXPECT_EQ(a.Index(), 108u);
    a.Reset();
    EXPECT_EQ(a.Cur, a.BufStart);
}

TEST(HexDumpTest, FormatsUpperCaseGroupsSeparatedBySpaces) {
    EXPECT_EQ(HexDump(Hex("02 11 00 16")), "02 11 00 16");
    EXPECT_EQ(HexDump(Hex("0A")), "0A");
    EXPECT_EQ(HexDump(Hex("FF ab 7f 80")), "FF AB 7F 80");
    EXPECT_EQ(HexDump(""), "");
}

class DebugFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The test's name is part of the folder name, so tests of this fixture do not share files.
        // The folder is only cleared here and not created, which leaves that to the code under
        // test.
        dir = std::filesystem::temp_directory_path() /
              ("pbx_ring_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        // Without these resets a later test in the same process would work out its file name from
        // this test's arguments or folder.
        SetCommandLine(0, nullptr);
        SetDefaultDebugFolder("");
        std::filesystem::remove_all(dir);
    }
    // Reads in binary mode so that line ends are compared as stored. A file that cannot be opened
    // gives an empty string.
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DebugFileTest, AppendsTitleTextAndEmptyLineCreatingTheFile) {
    // Neither folder exists yet, so the first call has to create both; the second must add to the
    // file and not replace it.
    const auto file = dir / "sub" / "debug.txt";
    ASSERT_TRUE(AppendDebugText("PBX type:", "03 01 00", file.string()));
    ASSERT_TRUE(AppendDebugText("Version:", "02", file.string()));
    // The platform's text-file line ending (CR LF on Windows).
    const std::string n = TextLineEnd;
    EXPECT_EQ(Read(file), "PBX type:" + n + "03 01 00" + n + n + "Version:" + n + "02" + n + n);
}

TEST_F(DebugFileTest, DefaultFileLiesBesideTheFirstArgument) {
    // Nothing exists at this path. Only its folder counts, and its last part gives way to
    // debug.txt.
    const std::string arg = (dir / "pbxprog").string();
    const char* argv[] = {"/usr/bin/pbxprog", arg.c_str()};
    SetCommandLine(2, argv);
    EXPECT_EQ(DebugFileName(), (dir / "debug.txt").string());
    ASSERT_TRUE(AppendDebugText("PBX type:", "0A"));
    const std::string n = TextLineEnd;
    EXPECT_EQ(Read(dir / "debug.txt"), "PBX type:" + n + "0A" + n + n);

    // With the program name alone and no default folder set, the name is relative to the current
    // folder.
    const char* only[] = {"/usr/bin/pbxprog"};
    SetCommandLine(1, only);
    EXPECT_EQ(DebugFileName(), "debug.txt");
}

// The installed program names the user's configuration folder: without an
// argument debug.txt goes there, never into the current folder; an argument
// still decides.
TEST_F(DebugFileTest, DefaultFolderServesOnlyWithoutAnArgument) {
    SetDefaultDebugFolder((dir / "config").string());
    const char* only[] = {"/usr/bin/pbxprog"};
    SetCommandLine(1, only);
    EXPECT_EQ(DebugFileName(), (dir / "config" / "debug.txt").string());
    ASSERT_TRUE(AppendDebugText("PBX type:", "0A"));
    const std::string n = TextLineEnd;
    EXPECT_EQ(Read(dir / "config" / "debug.txt"), "PBX type:" + n + "0A" + n + n);

    const std::string arg = (dir / "work" / "x.xls").string();
    const char* argv[] = {"/usr/bin/pbxprog", arg.c_str()};
    SetCommandLine(2, argv);
    EXPECT_EQ(DebugFileName(), (dir / "work" / "debug.txt").string());
}

TEST_F(DebugFileTest, UnwritableFileIsReportedNotThrown) {
    // A folder cannot be opened for writing even by a privileged user, so this fails whatever
    // rights the tests run with.
    std::filesystem::create_directories(dir / "debug.txt");  // a folder where the file should be
    EXPECT_FALSE(AppendDebugText("T", "X", (dir / "debug.txt").string()));
}

}  // namespace
}  // namespace pbx
