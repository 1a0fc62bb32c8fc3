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
    TPbxProgramme empty;
    empty.Save(Path);
    EXPECT_TRUE(TPbxProgramme::Load(Path).Blocks.empty());
}

TEST_F(ProgrammeFile, LayoutIsTheDocumentedOne) {
    TPbxProgramme one;
    one.Set(Hex("00 00 00 07"), Hex("AA BB"));
    const ByteString image = one.Encode();
    EXPECT_EQ(image.substr(0, 8), "PBXSIMP1");
    EXPECT_EQ(image.substr(8, image.size() - 12), Hex("00 00 00 01  04 00 00 00 07  00 00 00 02 AA BB"));
    EXPECT_EQ(image.size(), 8u + 4 + 1 + 4 + 4 + 2 + 4);
}

TEST_F(ProgrammeFile, DamagedFilesAreRejectedWithTheReason) {
    const ByteString good = Sample.Encode();
    struct Case {
        const char* name;
        ByteString bytes;
        std::initializer_list<const char*> texts;
    };
    ByteString flipped = good;
    flipped[22] = static_cast<char>(flipped[22] ^ 0x40);  // inside the first image
    ByteString longer = good.substr(0, good.size() - 4) + "xy" + good.substr(good.size() - 4);
    ByteString hugeLength = good;
    hugeLength[8 + 4 + 1 + 4] = '\x7F';  // first block's length
    TPbxProgramme twice;
    twice.Set(Hex("01 02 03 04"), Hex("05"));
    ByteString duplicate = twice.Encode();
    duplicate = duplicate.substr(0, duplicate.size() - 4);
    duplicate[11] = 2;  // two blocks
    duplicate += duplicate.substr(12);
    duplicate += ByteString(4, '\0');
    const Case cases[] = {
        {"empty", "", {"not a PBX programme file"}},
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
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        ByteString bad = good;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < changes; ++i) bad[rng() % bad.size()] = static_cast<char>(rng());
        if (rng() % 4 == 0) bad.resize(rng() % bad.size());
        if (bad == good) continue;
        EXPECT_THROW(TPbxProgramme::Decode(bad, "x"), TPbxProgrammeError) << round;
    }
}

TEST_F(ProgrammeFile, MissingFileAndUnwritableFolderAreErrors) {
    ExpectLoadError({"cannot open"});
    EXPECT_THROW(Sample.Save((Dir / "no" / "such" / "dir" / "x.bin").string()), TPbxProgrammeError);
}

TEST(Programme, WriteAtCreatesAndExtendsWithFF) {
    TPbxProgramme p;
    const ByteString id = Hex("00 00 00 09");
    p.WriteAt(id, 3, Hex("01 02"));
    EXPECT_EQ(*p.Find(id), Hex("FF FF FF 01 02"));
    p.WriteAt(id, 1, Hex("AA"));
    EXPECT_EQ(*p.Find(id), Hex("FF AA FF 01 02"));
    EXPECT_EQ(p.Find(Hex("00 00 00 08")), nullptr);
    EXPECT_EQ(HexId(id), "00000009");
}

}  // namespace
}  // namespace pbx
