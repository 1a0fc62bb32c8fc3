// The simulated PBX's programme: block store and state file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "simulator/PbxProgramme.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

// A state file as earlier simulators wrote it: "PBXSIMP1", the block count,
// records of id length, id, image length and image, then the FNV-1a hash.
ByteString EarlierStateFile(const TPbxProgramme& programme) {
    // Writes the highest byte first, so 70000 (0x00011170) becomes 00 01 11 70.
    auto putLong = [](ByteString& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
    };
    ByteString out = "PBXSIMP1";
    putLong(out, static_cast<uint32_t>(programme.Blocks.size()));
    for (const auto& [id, image] : programme.Blocks) {
        out.push_back(static_cast<char>(id.size()));
        out += id;
        putLong(out, static_cast<uint32_t>(image.size()));
        out += image;
    }
    uint32_t hash = 2166136261u;
    // The hash covers the signature and the count too. The cast to uint8_t matters where char is
    // signed: an 0xFF byte would otherwise widen to 0xFFFFFFFF and flip the upper bits of the hash
    // as well.
    for (char c : out) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    putLong(out, hash);
    return out;
}

// Gives each test its own folder, named after the process id and the test, so that tests run in
// parallel processes do not overwrite each other's state.bin. Sample holds a short block, one
// longer than a 16-bit length can state, and an empty one.
class ProgrammeFile : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("pbxsim_programme_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        Path = (Dir / "state.bin").string();
        Sample.Set(Hex("00 00 00 01"), Hex("01 02 03"));
        Sample.Set(Hex("00 00 A0 B1"), ByteString(70000, '\xFF'));
        Sample.Set(Hex("FF FF FF FF"), ByteString());  // an empty block is kept
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    void WriteRaw(const ByteString& bytes) {
        std::ofstream out(Path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Load must fail with a message containing every one of the texts.
    void ExpectLoadError(std::initializer_list<const char*> texts) {
        try {
            TPbxProgramme::Load(Path);
            FAIL() << "Load accepted a damaged file";
        } catch (const TPbxProgrammeError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(Path), std::string::npos) << message;
            for (const char* text : texts) EXPECT_NE(message.find(text), std::string::npos) << message;
        }
    }

    std::filesystem::path Dir;
    std::string Path;
    TPbxProgramme Sample;
};

TEST_F(ProgrammeFile, SaveThenLoadGivesTheSameBlocks) {
    Sample.Save(Path);
    EXPECT_EQ(TPbxProgramme::Load(Path), Sample);
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    // Saving over the existing file must replace its contents: no block of Sample may be left when
    // the empty programme is loaded.
    TPbxProgramme empty;
    empty.Save(Path);
    EXPECT_TRUE(TPbxProgramme::Load(Path).Blocks.empty());
}

TEST_F(ProgrammeFile, SavesTheProgrammeFileFormatAndStillLoadsEarlierStateFiles) {
    Sample.Model = 3;
    Sample.FirmwareText = "SIM 1.0000";
    Sample.Save(Path);
    const TPbxProgramme loaded = TPbxProgramme::Load(Path);
    EXPECT_EQ(loaded, Sample);
    EXPECT_EQ(loaded.Model, 3);
    EXPECT_EQ(loaded.FirmwareText, "SIM 1.0000");
    EXPECT_EQ(Sample.Encode().substr(0, 8), ByteString("PBXPROG\x1A"));

    TPbxProgramme one;
    one.Set(Hex("00 00 00 07"), Hex("AA BB"));
    const ByteString earlier = EarlierStateFile(one);
    // The 12 bytes cut off are the 8-byte signature and the 4-byte hash. The 15 left are the count
    // 1, the id length 4, the id, the image length 2 and the image.
    EXPECT_EQ(earlier.substr(8, earlier.size() - 12), Hex("00 00 00 01  04 00 00 00 07  00 00 00 02 AA BB"));
    WriteRaw(earlier);
    const TPbxProgramme converted = TPbxProgramme::Load(Path);
    EXPECT_EQ(converted, one);
    EXPECT_EQ(converted.Model, -1);  // the simulator's --model decides
}

TEST_F(ProgrammeFile, DamagedEarlierStateFilesAreRejectedWithTheReason) {
    const ByteString good = EarlierStateFile(Sample);
    struct Case {
        const char* name;
        ByteString bytes;
        std::initializer_list<const char*> texts;
    };
    ByteString flipped = good;
    // With block 00000001 first, the id length is at offset 12, the id at 13 to 16, the image
    // length at 17 to 20 and the image at 21 to 23. Offset 22 thus turns 02 into 42 and leaves the
    // layout intact, so that the hash alone can show the damage.
    flipped[22] = static_cast<char>(flipped[22] ^ 0x40);  // inside the first image
    // The old hash no longer fits the contents once "xy" stands before it, yet the case expects
    // "unexpected bytes". The layout therefore has to be judged before the hash; the huge length
    // and the duplicate id depend on the same order.
    ByteString longer = good.substr(0, good.size() - 4) + "xy" + good.substr(good.size() - 4);
    ByteString hugeLength = good;
    hugeLength[8 + 4 + 1 + 4] = '\x7F';  // first block's length
    TPbxProgramme twice;
    twice.Set(Hex("01 02 03 04"), Hex("05"));
    ByteString duplicate = EarlierStateFile(twice);
    // Drops the hash, sets the low byte of the count to 2, then appends a copy of the single
    // record, which starts at offset 12 after signature and count. Four bytes fill the place of
    // the hash.
    duplicate = duplicate.substr(0, duplicate.size() - 4);
    duplicate[11] = 2;  // two blocks
    duplicate += duplicate.substr(12);
    duplicate += ByteString(4, '\0');
    const Case cases[] = {
        {"empty", "", {"the file is empty"}},
        {"other file", "GIF89a....xxxxxxxxx", {"not a PBX programme file"}},
        {"truncated inside a block", good.substr(0, 40), {"file ends inside"}},
        {"hash mismatch", flipped, {"damaged"}},
        {"trailing bytes", longer, {"unexpected bytes"}},
        {"length past the end", hugeLength, {"file ends inside a block image"}},
        {"duplicate id", duplicate, {"appears twice", "01020304"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(c.bytes);
        ExpectLoadError(c.texts);
    }
}

TEST_F(ProgrammeFile, AnyDamageIsCaughtNeverCrashes) {
    TPbxProgramme small;
    small.Set(Hex("00 00 00 01"), Hex("01 02 03 04 05"));
    small.Set(Hex("00 00 00 02"), ByteString(300, 'x'));
    const ByteString good = small.Encode();
    // The fixed seed repeats the same sequence on each run, so the round number printed on a
    // failure is enough to find the bad input again.
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        ByteString bad = good;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < changes; ++i) bad[rng() % bad.size()] = static_cast<char>(rng());
        // The new size is always below the old one and may be 0, so this also covers cut and empty
        // input.
        if (rng() % 4 == 0) bad.resize(rng() % bad.size());
        // A random byte can equal the one it replaces; such an unchanged file is valid and must
        // not be expected to throw.
        if (bad == good) continue;
        EXPECT_THROW(TPbxProgramme::Decode(bad, "x"), TPbxProgrammeError) << round;
    }
}

TEST_F(ProgrammeFile, MissingFileAndUnwritableFolderAreErrors) {
    // SetUp creates the folder but no state.bin, so Load finds nothing at Path.
    ExpectLoadError({"cannot open"});
    EXPECT_THROW(Sample.Save((Dir / "no" / "such" / "dir" / "x.bin").string()), TPbxProgrammeError);
}

TEST(Programme, WriteAtCreatesAndExtendsWithFF) {
    TPbxProgramme p;
    const ByteString id = Hex("00 00 00 09");
    // The block does not exist yet, so offsets 0 to 2 are filled with FF before the data. The
    // second write lies inside the block and must keep its length of 5.
    p.WriteAt(id, 3, Hex("01 02"));
    EXPECT_EQ(*p.Find(id), Hex("FF FF FF 01 02"));
    p.WriteAt(id, 1, Hex("AA"));
    EXPECT_EQ(*p.Find(id), Hex("FF AA FF 01 02"));
    EXPECT_EQ(p.Find(Hex("00 00 00 08")), nullptr);
    EXPECT_EQ(HexId(id), "00000009");
}

}  // namespace
}  // namespace pbx
