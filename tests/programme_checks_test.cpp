// What restore and diff check before they trust a programme file with a PBX,
// against pbxsim over TCP: the PBX's type reply against the file's (models 2,
// 5 and 6 code their passwords alike, so a login alone cannot tell them
// apart), the firmware, and block lengths that fit the model; the keys
// restored with the dial strings they use; diff's exit statuses and escapes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "programme/programme_file.h"
#include "simulator/PbxProgramme.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"

namespace pbx {
namespace {

using test::Lines;
using test::ProgramResult;

const char* const kPassword = "4321";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

class ProgrammeChecks : public ::testing::Test {
protected:
    void Begin(int model) {
        Sim = std::make_unique<test::TProgrammedSim>("programme_checks_" + TestName(), model, 17, kPassword);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Backup = Sim->File("backup.pbxp");
        ASSERT_EQ(Ctl({"backup", Backup}).ExitCode, 0);
    }
    ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command, 120000); }
    // pbxctl --model 5 against another simulator.
    ProgramResult CtlAt(int port, const std::vector<std::string>& command) {
        return test::RunPbxctl(port, 5, Sim->PasswordFile(), command, 120000);
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    std::string Backup;
};

// A model-5 backup meets PBXs of models 6 and 2, whose passwords are coded
// as model 5's: each logs in, and each answers its type query otherwise.
TEST_F(ProgrammeChecks, AnotherPbxIsRefusedBeforeAnyWriteNamingBothReplies) {
    Begin(5);
    const std::string own = HexDump(LoadProgrammeFile(Backup).PbxTypeReply);
    for (int model : {6, 2}) {
        SCOPED_TRACE("model " + std::to_string(model));
        test::TSimProcess other({"--model", std::to_string(model), "--password-file", Sim->PasswordFile(), "--verbose"});
        ASSERT_TRUE(other.Start()) << other.Error();
        ProgramResult info = CtlAt(other.Port(), {"info"});
        ASSERT_EQ(info.ExitCode, 0) << info.All();
        const std::string theirs = info.Out.substr(info.Out.find("PBX type: ") + 10, own.size());
        ASSERT_NE(theirs, own);

        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"restore", Backup, "--yes"}, std::vector<std::string>{"diff", Backup, "pbx"}}) {
            ProgramResult r = CtlAt(other.Port(), command);
            SCOPED_TRACE(command[0] + "\n" + r.All());
            EXPECT_EQ(r.ExitCode, 6);
            EXPECT_NE(r.Err.find("answers its type query with " + theirs), std::string::npos);
            EXPECT_NE(r.Err.find("answered " + own), std::string::npos);
            EXPECT_NE(r.Err.find("--other-pbx"), std::string::npos);
            EXPECT_EQ(r.Out.find("Send "), std::string::npos);
            EXPECT_EQ(r.Out.find("Differences"), std::string::npos);
        }
        // Refused before anything was read or written.
        EXPECT_EQ(other.Log().find("write of"), std::string::npos) << other.Log();
        EXPECT_EQ(other.Log().find("read of"), std::string::npos) << other.Log();

        // Told to go on, a PBX of another model is still refused: it does not
        // hold the tables of the file's model.
        for (const std::vector<std::string>& command : {std::vector<std::string>{"diff", Backup, "pbx", "--other-pbx"},
                                                        std::vector<std::string>{"restore", Backup, "--yes", "--other-pbx"}}) {
            ProgramResult r = CtlAt(other.Port(), command);
            SCOPED_TRACE(command[0] + " --other-pbx\n" + r.All());
            EXPECT_EQ(r.ExitCode, 6);
            EXPECT_NE(r.Err.find("is the model right?"), std::string::npos);
            EXPECT_EQ(r.Out.find("Send "), std::string::npos);
        }
        EXPECT_EQ(other.Log().find("write of"), std::string::npos) << other.Log();
        other.Stop();
    }
    // A PBX of the file's model that answers its type query otherwise (here:
    // a file that keeps another reply): told to go on, both go on.
    TProgrammeFile elsewhere = LoadProgrammeFile(Backup);
    elsewhere.PbxTypeReply.back() = static_cast<char>(elsewhere.PbxTypeReply.back() ^ 0x01);
    const std::string moved = Sim->File("elsewhere.pbxp");
    SaveProgrammeFile(elsewhere, moved);
    EXPECT_EQ(Ctl({"diff", moved, "pbx"}).ExitCode, 6);
    ProgramResult diff = Ctl({"diff", moved, "pbx", "--other-pbx"});
    EXPECT_EQ(diff.ExitCode, 0) << diff.All();
    EXPECT_NE(diff.Err.find("--other-pbx: going on"), std::string::npos) << diff.Err;
    ProgramResult restore = Ctl({"restore", moved, "--yes", "--other-pbx"});
    EXPECT_EQ(restore.ExitCode, 0) << restore.All();
    EXPECT_NE(restore.Err.find("--other-pbx: going on"), std::string::npos) << restore.All();
}

// The same PBX after a firmware update: a warning, nothing refused.
TEST_F(ProgrammeChecks, AnotherFirmwareIsAWarningOnly) {
    Begin(5);
    Sim->Stop();
    ASSERT_TRUE(Sim->Start({"--firmware", "NEW 2.0001"})) << Sim->Error();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"restore", Backup, "--yes"}, std::vector<std::string>{"diff", Backup, "pbx"}}) {
        ProgramResult r = Ctl(command);
        SCOPED_TRACE(r.All());
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_NE(r.Err.find("warning: the PBX's firmware is \"NEW 2.0001\", but " + Backup +
                             " was read from firmware \"SIM 1.0000\""),
                  std::string::npos);
    }
}

// Blocks of the wrong length for the file's model are refused before the
// login (port 1 has no PBX: a command that tried to connect would exit 4).
TEST(ProgrammeLengths, BlocksThatDoNotFitTheModelAreRefusedBeforeTheLogin) {
    const std::string dir = ::testing::TempDir();
    const std::string pw = dir + "programme_lengths.pw", path = dir + "programme_lengths.pbxp";
    std::ofstream(pw) << kPassword << "\n";
    struct Case {
        const char* Name;
        int Model;
        ByteString Id;
        int Change;  // bytes added (or, below 0, cut) at the end of the block
        const char* Says;
    } cases[] = {
        {"speed dials one byte short", 5, Bytes({0x42, 0x01, 0x04, 0x00}), -1,
         "block 42010400 (Speed dials) holds 67999 bytes; on the KX-TDE600 (model 5) it holds 1000 records"},
        {"extensions not whole records", 5, Bytes({0x25, 0x0A, 0x02, 0x00}), 3, "not whole records of 80 bytes"},
        {"key labels for another number of extensions", 5, Bytes({0xC4, 0x03, 0x01, 0x00}), 768,
         "they belong together"},
        {"record-addressed keys of another extension count", 1, Bytes({0x43, 0x08, 0x01, 0x00}), 576,
         "on the KX-TDA100/200 (model 1) it holds 304 records of 576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgrammeFile file;
        file.Model = c.Model;
        for (auto& [id, image] : MakeProgrammeBlocks(c.Model, 3)) file.Blocks[id] = image;
        ByteString& block = file.Blocks.at(c.Id);
        if (c.Change < 0) block.resize(block.size() - static_cast<std::size_t>(-c.Change));
        else block += ByteString(static_cast<std::size_t>(c.Change), '\0');
        SaveProgrammeFile(file, path);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"restore", path, "--yes"}, std::vector<std::string>{"diff", path, "pbx"}}) {
            ProgramResult r = test::RunPbxctl(1, c.Model, pw, command, 20000);
            EXPECT_EQ(r.ExitCode, 3) << r.All();
            EXPECT_NE(r.Err.find(path + ": "), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find("does not fit its model"), std::string::npos) << r.Err;
            EXPECT_EQ(r.Out, "");
        }
    }
    std::remove(path.c_str());
    std::remove(pw.c_str());
}

// The keys and the dial strings their One touch keys use are one unit.
TEST_F(ProgrammeChecks, RestoringTheKeysRestoresTheNumbersTheyUse) {
    for (int model : {5, 1}) {
        SCOPED_TRACE("model " + std::to_string(model));
        Sim = std::make_unique<test::TProgrammedSim>("programme_checks_keys_" + std::to_string(model), model, 17, kPassword);
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        const std::string ext = GeneratedExtensionNumber(0), file = Sim->File("T.pbxp");
        ASSERT_EQ(Ctl({"set-key", ext, "1", "One touch", "123#"}).ExitCode, 0);
        ASSERT_EQ(Ctl({"backup", file}).ExitCode, 0);
        const std::string keysBefore = Ctl({"show", "keys", ext}).Out;
        ASSERT_EQ(Ctl({"set-key", ext, "1", "DSS", GeneratedExtensionNumber(1)}).ExitCode, 0);
        // The slot key 1 gave up is handed to key 2.
        ASSERT_EQ(Ctl({"set-key", ext, "2", "One touch", "999"}).ExitCode, 0);

        ProgramResult restore = Ctl({"restore", file, "--tables", "keys", "--yes"});
        ASSERT_EQ(restore.ExitCode, 0) << restore.All();
        EXPECT_NE(restore.Out.find("Dial strings: restored\n"), std::string::npos) << restore.Out;
        EXPECT_NE(restore.Out.find("Flex buttons: restored\n"), std::string::npos) << restore.Out;
        EXPECT_EQ(Ctl({"show", "keys", ext}).Out, keysBefore);
        ProgramResult same = Ctl({"diff", file, "pbx"});
        EXPECT_EQ(same.ExitCode, 0) << same.All();
        EXPECT_EQ(same.Out, "");

        // A new number in the same slot: the key is named with both numbers.
        ASSERT_EQ(Ctl({"set-key", ext, "1", "One touch", "555"}).ExitCode, 0);
        ProgramResult changed = Ctl({"diff", file, "pbx"});
        EXPECT_EQ(changed.ExitCode, 1);
        EXPECT_NE(changed.Out.find("extension " + ext + " key 1: One touch 123# -> One touch 555\n"), std::string::npos)
            << changed.Out;
        Sim.reset();
    }
}

// diff: 0 equal, 1 different, 3 a file it cannot use, 4 a link that did not
// open; text from the PBX escaped in its lines and in the restore preview.
TEST_F(ProgrammeChecks, DiffSaysEqualDifferentOrWhyNotAndEscapesPbxText) {
    Begin(5);
    const std::string bad = Sim->File("bad.pbxp");
    std::ofstream(bad) << "not a programme";
    EXPECT_EQ(Ctl({"diff", Backup, "pbx"}).ExitCode, 0);
    EXPECT_EQ(Ctl({"diff", Backup, bad}).ExitCode, 3);
    EXPECT_EQ(Ctl({"diff", bad, "pbx"}).ExitCode, 3);
    EXPECT_EQ(test::RunPbxctl(1, 5, Sim->PasswordFile(), {"diff", Backup, "pbx"}, 20000).ExitCode, 4);

    // The PBX's extension record 1 now holds a name with LF, ESC and NUL.
    Sim->Stop();
    TProgrammeFile state = LoadProgrammeFile(Sim->StateFile());
    ByteString& main = state.Blocks.at(Bytes({0x25, 0x0A, 0x02, 0x00}));
    const ByteString name = ByteString("A\nB\x1B[2JC", 8) + ByteString(1, '\0') + "D";
    main.replace(80 + 4, 1 + name.size(), ByteString(1, static_cast<char>(name.size())) + name);
    TPbxProgramme served;
    for (auto& [id, image] : state.Blocks) served.Set(id, image);
    served.Save(Sim->StateFile());
    ASSERT_TRUE(Sim->Start()) << Sim->Error();

    ProgramResult diff = Ctl({"diff", Backup, "pbx"});
    EXPECT_EQ(diff.ExitCode, 1) << diff.All();
    EXPECT_EQ(Lines(diff.Out).front(), "Differences from " + Backup + " to the PBX:");
    EXPECT_NE(diff.Out.find("\"A\\nB\\x1B[2JC\\0D\""), std::string::npos) << diff.Out;
    ProgramResult preview = Ctl({"restore", Backup, "--show-changes"});  // no --yes: asks, writes nothing
    EXPECT_EQ(preview.ExitCode, 2);
    EXPECT_NE(preview.Out.find("Extensions: 1 change\n"), std::string::npos) << preview.Out;
    EXPECT_NE(preview.Out.find("\"A\\nB\\x1B[2JC\\0D\" -> "), std::string::npos) << preview.Out;
    for (const ProgramResult* r : {&diff, &preview}) {
        EXPECT_EQ(r->Out.find('\x1B'), std::string::npos);
        EXPECT_EQ(r->Out.find('\0'), std::string::npos);
        // A raw line feed would have started a line with the rest of the name.
        for (const std::string& line : Lines(r->Out)) EXPECT_NE(line.rfind("B", 0), 0u) << line;
    }
}

}  // namespace
}  // namespace pbx
