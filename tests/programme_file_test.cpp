// The programme file: what it keeps, how it is laid out, and that a file cut
// short, changed in any byte, of a newer major version or empty is refused
// with the reason, while fields of later minor versions are skipped.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "programme/programme_file.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/hex_bytes.h"

namespace pbx {
namespace {

using test::Hex;

TProgrammeFile Small() {
    TProgrammeFile file;
    file.Model = 2;
    file.FirmwareText = "PSMPR 5.0";
    file.PbxTypeReply = Hex("11 01 00 00 02");
    file.VersionReply = Hex("01 02 03");
    file.Date = "2026-12-15T09:30:00Z";
    file.Program = "pbxprog 0.1";
    file.Blocks[Hex("01 12 21 03")] = Hex("31 FF FF FF 02 00 00 00");
    file.Blocks[Hex("43 08 01 00")] = ByteString(40, '\xFF');
    file.Blocks[Hex("C4 03 01 00")] = ByteString();  // an empty block is kept
    return file;
}

// The image with its closing hash replaced by one over the given body.
ByteString Sealed(const ByteString& body) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(body.data()), body.size(), nullptr, 0);
    return body + "HASH" + Hex("00 00 00 20") + ByteString(reinterpret_cast<const char*>(digest), sizeof digest);
}
ByteString Body(const ByteString& image) { return image.substr(0, image.size() - 40); }

std::string DecodeError(const ByteString& image) {
    try {
        DecodeProgrammeFile(image, "f.pbxp");
    } catch (const EProgrammeFileError& e) {
        return e.what();
    }
    return "";
}

TEST(ProgrammeFileFormat, KeepsEveryFieldAndBlock) {
    const TProgrammeFile file = Small();
    EXPECT_EQ(DecodeProgrammeFile(EncodeProgrammeFile(file), "x"), file);
    TProgrammeFile bare;  // a simulator state made without a model
    EXPECT_EQ(DecodeProgrammeFile(EncodeProgrammeFile(bare), "x"), bare);
}

TEST(ProgrammeFileFormat, LayoutIsTheDocumentedOne) {
    TProgrammeFile file;
    file.Model = 5;
    file.Blocks[Hex("00 00 00 07")] = Hex("AA BB");
    const ByteString image = EncodeProgrammeFile(file);
    const ByteString body = ByteString("PBXPROG\x1A") + Hex("00 01 00 00") + "MODL" + Hex("00 00 00 01 05") +
                            "FIRM" + Hex("00 00 00 00") + "TYPE" + Hex("00 00 00 00") + "VERS" + Hex("00 00 00 00") +
                            "DATE" + Hex("00 00 00 00") + "PROG" + Hex("00 00 00 00") + "BLCK" +
                            Hex("00 00 00 06 00 00 00 07 AA BB");
    EXPECT_EQ(image, Sealed(body));
}

TEST(ProgrammeFileFormat, FieldsOfLaterMinorVersionsAreKeptAsideAndWrittenBack) {
    const ByteString image = EncodeProgrammeFile(Small());
    ByteString body = Body(image);
    body[11] = 7;  // version 1.7
    body.insert(12, "NOTE" + Hex("00 00 00 03") + "abc");
    body += "XTRA" + Hex("00 00 00 00");
    TProgrammeFile expected = Small();
    expected.Extra = {{"NOTE", "abc"}, {"XTRA", ""}};
    const TProgrammeFile decoded = DecodeProgrammeFile(Sealed(body), "x");
    EXPECT_EQ(decoded, expected);
    // Written after the blocks, they read back the same.
    EXPECT_EQ(DecodeProgrammeFile(EncodeProgrammeFile(decoded), "y"), expected);
    TProgrammeFile bad = Small();
    bad.Extra = {{"HASH", "x"}};
    EXPECT_THROW(EncodeProgrammeFile(bad), EProgrammeFileError);
}

TEST(ProgrammeFileFormat, BadFilesAreRefusedWithTheReason) {
    const ByteString image = EncodeProgrammeFile(Small());
    const ByteString body = Body(image);
    auto withVersion = [&](int major) {
        ByteString b = body;
        b[9] = static_cast<char>(major);
        return Sealed(b);
    };
    ByteString twice = body + "BLCK" + Hex("00 00 00 05 01 12 21 03 00");
    ByteString pastEnd = body + "BLCK" + Hex("00 00 01 00 01");
    ByteString badModel = body;
    badModel[12 + 8] = 7;
    struct Case {
        const char* name;
        ByteString bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"other kind of file", "GIF89a and more bytes than a header", "not a PBX programme file"},
        {"magic only", "PBXPROG\x1A", "truncated"},
        {"cut inside the magic", "PBXP", "truncated"},
        {"newer major version", withVersion(2), "format version 2.0, written by a newer program"},
        {"version 0", withVersion(0), "unknown format version 0.0"},
        {"no integrity check", body, "integrity check is missing"},
        {"a byte changed", Sealed(body).replace(30, 1, "?"), "damaged"},
        {"block twice", Sealed(twice), "block 01122103 appears twice"},
        {"field past the end", Sealed(pastEnd), "the field BLCK runs past the last field"},
        {"model 7", Sealed(badModel), "the PBX model is not one of 0..6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = DecodeError(c.bytes);
        EXPECT_NE(message.find("f.pbxp: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

// Every cut and every single changed byte of a small file is refused; the
// reason names the damage, never a crash or a wrong programme.
TEST(ProgrammeFileFormat, EveryTruncationAndEveryChangedByteIsRefused) {
    const ByteString image = EncodeProgrammeFile(Small());
    for (std::size_t cut = 0; cut < image.size(); ++cut)
        EXPECT_NE(DecodeError(image.substr(0, cut)), "") << "cut at " << cut;
    for (std::size_t at = 0; at < image.size(); ++at)
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            ByteString bad = image;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            EXPECT_NE(DecodeError(bad), "") << "byte " << at << " ^ " << int(flip);
        }
}

TEST(ProgrammeFileFormat, AFullProgrammeCutOrChangedAnywhereIsRefused) {
    TProgrammeFile file;
    file.Model = 5;
    for (auto& [id, image] : MakeProgrammeBlocks(5, 4)) file.Blocks[id] = image;
    const ByteString image = EncodeProgrammeFile(file);
    ASSERT_EQ(DecodeProgrammeFile(image, "x"), file);
    for (std::size_t at = 0; at < image.size(); at += 65521) {
        EXPECT_NE(DecodeError(image.substr(0, at)), "") << "cut at " << at;
        ByteString bad = image;
        bad[at] = static_cast<char>(bad[at] ^ 0x20);
        EXPECT_NE(DecodeError(bad), "") << "byte " << at;
    }
}

class ProgrammeFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = std::filesystem::path(::testing::TempDir()) /
              ("programme_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        Path = (Dir / "backup.pbxp").string();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::filesystem::path Dir;
    std::string Path;
};

TEST_F(ProgrammeFileOnDisk, SaveReplacesTheFileAndLeavesNothingElse) {
    std::ofstream(Path) << "older";
#ifndef _WIN32
    ::chmod(Path.c_str(), 0600);
#endif
    SaveProgrammeFile(Small(), Path);  // over an existing file: a plain rename on Windows would refuse
    EXPECT_EQ(LoadProgrammeFile(Path), Small());
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // an existing file keeps its permissions
#endif
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

// Line ends and the byte that ends a text file on Windows are data here: the
// file on disk is the encoded image to the byte, and loads back whole.
TEST_F(ProgrammeFileOnDisk, EveryByteValueReachesTheDiskUnchanged) {
    TProgrammeFile file = Small();
    ByteString all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    file.Blocks[Hex("0A 0D 1A 00")] = all + "\r\n\n\r\x1A";
    SaveProgrammeFile(file, Path);
    EXPECT_TRUE(test::FileBytes(Path) == EncodeProgrammeFile(file));
    EXPECT_EQ(LoadProgrammeFile(Path), file);
}

TEST_F(ProgrammeFileOnDisk, FailuresNameTheFileAndKeepTheOldOne) {
    std::ofstream(Path) << "older";
    TProgrammeFile bad = Small();
    bad.Blocks[Hex("01 02")] = "x";  // an id of two bytes cannot be stored
    EXPECT_THROW(SaveProgrammeFile(bad, Path), EProgrammeFileError);
    EXPECT_EQ(test::FileBytes(Path), "older");
    auto loadError = [](const std::string& path) {
        try {
            LoadProgrammeFile(path);
        } catch (const EProgrammeFileError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(loadError(Path).find(Path + ": not a PBX programme file"), std::string::npos);
    EXPECT_NE(loadError((Dir / "none.pbxp").string()).find("cannot open"), std::string::npos);
    EXPECT_NE(loadError(Dir.string()).find("it is a folder"), std::string::npos);
    EXPECT_THROW(SaveProgrammeFile(Small(), (Dir / "no" / "such" / "x.pbxp").string()), EProgrammeFileError);
}

}  // namespace
}  // namespace pbx
