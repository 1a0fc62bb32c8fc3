// How pbxctl words what it will not do: an unknown word named, the help of
// one command, a change refused with exit 8 naming the value (labels and
// names the PBX cannot keep exactly), and workbook sheets of other views
// skipped and named instead of read as the wrong rows.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

using test::Lines;
using test::ProgramResult;

TEST(PbxctlWords, UnknownWordsAreNamedAndEachCommandHasItsHelp) {
    const std::string pbxctl = test::ProgramPath("pbxctl");
    const struct {
        std::vector<std::string> Args;
        int Exit;
        const char* Says;      // on standard error, or for --help on standard output
        const char* SaysNot;
    } cases[] = {
        {{"--lan", "127.0.0.1:1", "show", "foo"}, 2, "unknown word 'foo' after show (one of: dial-strings, ", ""},
        {{"--lan", "127.0.0.1:1", "show"}, 2, "show needs one of: ", ""},
        {{"--lan", "127.0.0.1:1", "export", "things", "x.xls"}, 2, "unknown word 'things' after export", ""},
        {{"--lan", "127.0.0.1:1", "frobnicate"}, 2, "unknown command 'frobnicate'", ""},
        {{"backup", "--help"}, 0, "  backup FILE ", "Links:"},
        {{"restore", "--help"}, 0, "--other-pbx", "  backup FILE"},
        {{"show", "--help"}, 0, "  show keys EXT", "Links:"},
        {{"--help"}, 0, "9    what the PBX holds is unknown", ""},
    };
    for (const auto& c : cases) {
        const ProgramResult r = test::RunProgram(pbxctl, c.Args, 10000, {"PBX_PASSWORD=1"});
        const std::string& text = c.Exit == 0 ? r.Out : r.Err;
        SCOPED_TRACE(c.Args.back() + "\n" + r.All());
        EXPECT_EQ(r.ExitCode, c.Exit);
        EXPECT_NE(text.find(c.Says), std::string::npos);
        if (*c.SaysNot != '\0') {
            EXPECT_EQ(text.find(c.SaysNot), std::string::npos);
        }
    }
}

class PbxctlRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>("pbxctl_words", 5, 21, "1111");
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
    }
    ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command, 60000); }
    std::unique_ptr<test::TProgrammedSim> Sim;
};

// Texts the PBX would not keep as typed are refused before anything is sent.
TEST_F(PbxctlRefusals, LabelsAndNamesThatCannotBeStoredExactlyAreRefused) {
    const std::string ext = GeneratedExtensionNumber(0);
    const std::string before = Ctl({"show", "keys", ext}).Out;
    const struct {
        const char* Label;
        const char* Says;
    } labels[] = {
        {"\x1BX", "the label '\\x1BX' cannot be stored exactly: it holds the control character \\x1B"},
        {" X ", "the label ' X ' cannot be stored exactly: it begins or ends with a blank, which the PBX drops"},
        {"X\tY", "the label 'X\\tY' cannot be stored exactly: it holds the control character \\x09"},
    };
    for (const auto& c : labels) {
        const ProgramResult r = Ctl({"set-key", ext, "3", "Conference", "--label", c.Label});
        SCOPED_TRACE(r.All());
        EXPECT_EQ(r.ExitCode, 8);
        EXPECT_NE(r.Err.find(c.Says), std::string::npos);
        EXPECT_EQ(r.Out.find("Send "), std::string::npos);
    }
    EXPECT_EQ(Ctl({"show", "keys", ext}).Out, before);

    // The same rules for names from a workbook: the row's name is refused, the rest goes.
    const std::string file = Sim->File("ext.xls");
    ASSERT_EQ(Ctl({"export", "extensions", file}).ExitCode, 0);
    TWorkbook book;
    book.ReadFromFile(file);
    book.FirstSheet()->WriteText(1, 2, " Leading blank");
    book.FirstSheet()->WriteText(2, 2, std::string("Bell\x07", 5));
    book.FirstSheet()->WriteText(3, 2, "Plain name");
    book.WriteToFile(file);
    const ProgramResult r = Ctl({"import", "extensions", file});
    SCOPED_TRACE(r.All());
    EXPECT_EQ(r.ExitCode, 7);  // sent, with refusals
    EXPECT_NE(r.Err.find("Extension record 1: the name ' Leading blank' was refused (it begins or ends with a blank"),
              std::string::npos);
    EXPECT_NE(r.Err.find("Extension record 2: the name 'Bell"), std::string::npos);
    EXPECT_NE(r.Err.find("(it holds the control character \\x07)"), std::string::npos);
    EXPECT_NE(r.Out.find("1 row applied"), std::string::npos);
}

// A "Save all" workbook holds the extensions and the speed dials: each import
// reads its own sheet, and the keys import skips both, naming them.
TEST_F(PbxctlRefusals, SheetsOfOtherViewsAreSkippedAndNamed) {
    const std::string all = Sim->File("all.xls"), ext = Sim->File("ext.xls");
    ASSERT_EQ(Ctl({"read-all", "--save", all}).ExitCode, 0);
    ASSERT_EQ(Ctl({"export", "extensions", ext}).ExitCode, 0);

    ProgramResult keys = Ctl({"import", "keys", all});
    EXPECT_EQ(keys.ExitCode, 0) << keys.All();
    EXPECT_NE(keys.Err.find("Skipped sheet \"Extensions\" (it belongs to the Extensions view)"), std::string::npos)
        << keys.Err;
    EXPECT_NE(keys.Err.find("Skipped sheet \"Speed dials\" (it belongs to the Speed dials view)"), std::string::npos)
        << keys.Err;
    EXPECT_EQ(keys.Err.find("Wrong extension number"), std::string::npos) << keys.Err;

    ProgramResult speedDials = Ctl({"import", "speed-dials", all});
    EXPECT_EQ(speedDials.ExitCode, 0) << speedDials.All();
    EXPECT_NE(speedDials.Out.find("Speed dials: 0 rows applied, 1000 unchanged"), std::string::npos) << speedDials.Out;

    ProgramResult wrong = Ctl({"import", "speed-dials", ext});
    EXPECT_EQ(wrong.ExitCode, 8) << wrong.All();
    EXPECT_NE(wrong.Err.find("Skipped sheet \"Extensions\" (it belongs to the Extensions view)"), std::string::npos);
    EXPECT_NE(wrong.Err.find("the workbook holds no sheet for the Speed dials view; nothing was sent"), std::string::npos)
        << wrong.Err;
}

}  // namespace
}  // namespace pbx
