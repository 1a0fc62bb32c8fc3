// Text from the PBX on the terminal: a name or firmware text holding ESC, a C1
// control such as CSI, DEL or NUL is printed escaped by show, diff and info,
// never raw and never dropped, while the programme file keeps its bytes.
#include <gtest/gtest.h>

#include <memory>

#include "programme/programme_file.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"
#include "tables/ansi_codepage.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_SpeedDial.h"

namespace pbx {
namespace {

using test::ProgramResult;

constexpr int kModel = 5;
// ESC starting a colour sequence, CSI (byte 0x9B, U+009B in ISO-8859-1), DEL and NUL.
const std::string kRawName = std::string("A\x1B[31mB\x9B") + "2JC\x7F" + std::string(1, '\0') + "D";
const std::string kShownName = "A\\x1B[31mB\\x9B2JC\\x7F\\0D";

class PbxTextOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        Sim = std::make_unique<test::TProgrammedSim>("pbxctl_pbx_text", kModel, 5, "2468");
        const TProgrammeFile base = test::GeneratedProgramme(kModel, 5);
        Plain = Sim->File("plain.pbxp");
        Named = Sim->File("named.pbxp");
        SaveProgrammeFile(base, Plain);
        SaveProgrammeFile(test::EditedProgramme(base, [](TTableRegistry& r) {
                              r.SpeedDials->SetSpeedDial(3, "0301", kRawName);
                              r.ExtParameters->SetExtName(0, kRawName);
                          }),
                          Named);
    }
    std::unique_ptr<test::TProgrammedSim> Sim;
    std::string Plain, Named;
};

TEST_F(PbxTextOnTerminal, ShowDiffAndInfoPrintControlCharactersEscaped) {
    const std::string firmware = "F\x1B[2J\x9B" "1m\x7F";
    test::TSimProcess sim({"--state", Named, "--password-file", Sim->PasswordFile(), "--firmware", firmware});
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const struct {
        std::vector<std::string> Command;
        int Exit;
        std::string Shows;
    } cases[] = {
        {{"show", "speed-dials"}, 0, "\n3\t" + kShownName + "\t0301\n"},
        {{"show", "extensions"}, 0, "\t" + kShownName + "\t"},
        {{"diff", Plain, "pbx", "--other-pbx"}, 1, kShownName},
        {{"info"}, 0, "Firmware: F\\x1B[2J\\x9B1m\\x7F\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--codepage", "ISO-8859-1"};
        args.insert(args.end(), c.Command.begin(), c.Command.end());
        const ProgramResult r = test::RunPbxctl(sim.Port(), kModel, Sim->PasswordFile(), args, 60000);
        SCOPED_TRACE(c.Command[0]);
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
        EXPECT_NE(r.Out.find(c.Shows), std::string::npos) << r.Out.substr(0, 2000);
        // Nothing raw: no ESC, no CSI (byte or UTF-8), no DEL, no NUL.
        for (const std::string& raw : {std::string("\x1B"), std::string("\x9B"), std::string("\x7F"), std::string(1, '\0')})
            EXPECT_EQ(r.Out.find(raw), std::string::npos) << c.Command[0];
    }
    // A backup keeps the PBX's bytes as they are.
    const std::string copy = Sim->File("copy.pbxp");
    const ProgramResult backup = test::RunPbxctl(sim.Port(), kModel, Sim->PasswordFile(), {"backup", copy}, 60000);
    ASSERT_EQ(backup.ExitCode, 0) << backup.All();
    EXPECT_EQ(LoadProgrammeFile(copy).Blocks, LoadProgrammeFile(Named).Blocks);
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace pbx
