// Comparing two programmes: each kind of change is named in the user's terms
// (the extension, the key as the keys view shows it, the speed dial, ...);
// what no column shows is counted in bytes; equal programmes say nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "flexbuttons/key_references.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/programme_diff.h"
#include "programme/programme_tables.h"
#include "protocol/record_values.h"
#include "simulator/programme_generator.h"
#include "support/pbxctl_against_sim.h"
#include "support/run_program.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"

using namespace pbx;

namespace {

using Edit = std::function<void(TTableRegistry&)>;

constexpr int kModel = 5;
const std::string Ext = "100";  // extension record 0 of the generated programme

void SetKey(TTableRegistry& r, int b, const std::string& function, const std::string& param, const char* label = nullptr) {
    TFlexBtn_VTRitem item(b, r);
    item.Load(Ext, *r.FlexButtons);
    item.SetFunctionName(function);
    item.SetParam(0, param);
    if (label) item.SetLabel(label);
    ASSERT_TRUE(item.IsValid()) << function << " " << param;
    item.Save(Ext, *r.FlexButtons);
}

void SetLabel(TTableRegistry& r, int b, const std::string& label) {
    TFlexBtn_VTRitem item(b, r);
    item.Load(Ext, *r.FlexButtons);
    item.SetLabel(label);
    item.Save(Ext, *r.FlexButtons);
}

// NDSS key k used, with the number after the NDSS feature number.
void SetNdss(TTableRegistry& r, int k, const std::string& number) {
    ByteString& block = r.NDSSkeyTable->BlockToChange(0);
    block[k * TNDSSkeyTable::RecSize + 4] &= ~0x01;
    PutCountedText(block, number, k * TNDSSkeyTable::RecSize + 8, 13);
}

// The generated programme with the edit applied, as a file.
TProgrammeFile Edited(const TProgrammeFile& from, const Edit& edit) {
    TOfflineProgramme p(from, "edited");
    edit(p.Registry());
    TProgrammeFile out = from;
    StoreTables(ProgrammeTables(p.Registry(), from.Model), out);
    return out;
}

// Known values where the cases change them.
TProgrammeFile Base() {
    TProgrammeFile file;
    file.Model = kModel;
    for (auto& [id, image] : MakeProgrammeBlocks(kModel, 21)) file.Blocks[id] = image;
    return Edited(file, [](TTableRegistry& r) {
        r.ExtParameters->SetExtName(0, "Anna");
        r.ExtParameters->SetCOS(0, 3);
        r.SpeedDials->SetSpeedDial(17, "0123", "Bob");
        SetKey(r, 5, "DSS", "101", "Desk");
        SetNdss(r, 3, "4455");
    });
}

struct DiffCase {
    const char* Name;
    Edit Change;
    std::vector<std::string> Lines;  // the whole output; "@DS" is the first free dial string
};

class ProgrammeDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ProgrammeDiff, NamesTheChangeInTheUsersTerms) {
    const TProgrammeFile base = Base();
    const TProgrammeFile changed = Edited(base, GetParam().Change);
    std::vector<std::string> expected = GetParam().Lines;
    for (auto& line : expected)
        if (line.rfind("@DS", 0) == 0) {
            TOfflineProgramme p(base, "base");
            line = "dial string " + std::to_string(p.Registry().DialStrings->GetEmptySlot()) + line.substr(3);
        }
    EXPECT_EQ(DiffProgrammes(base, "a", changed, "b"), expected);
    // The other way round, the change is undone.
    const auto back = DiffProgrammes(changed, "b", base, "a");
    EXPECT_EQ(back.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfChange, ProgrammeDiff,
    ::testing::Values(
        DiffCase{"ExtensionRenamed", [](TTableRegistry& r) { r.ExtParameters->SetExtName(0, "Anne"); },
                 {"extension 100: name \"Anna\" -> \"Anne\""}},
        DiffCase{"CosChanged", [](TTableRegistry& r) { r.ExtParameters->SetCOS(0, 4); }, {"extension 100: COS 3 -> 4"}},
        DiffCase{"KeyFromDssToOneTouch", [](TTableRegistry& r) { SetKey(r, 5, "One touch", "123#"); },
                 {"@DS: (empty) -> \"123#\"", "extension 100 key 5: DSS 101 -> One touch 123#"}},
        DiffCase{"LabelChanged", [](TTableRegistry& r) { SetLabel(r, 5, "Front"); },
                 {"extension 100 key 5: label \"Desk\" -> \"Front\""}},
        DiffCase{"SpeedDialEmptied", [](TTableRegistry& r) { r.SpeedDials->SetSpeedDial(17, "", ""); },
                 {"speed dial 17: \"Bob\" 0123 -> (empty)"}},
        DiffCase{"NdssKeyChanged", [](TTableRegistry& r) { SetNdss(r, 3, "4466"); }, {"NDSS key 3: *74455 -> *74466"}},
        DiffCase{"IcdGroupByteCounted",
                 [](TTableRegistry& r) { r.ICDgroups->BlockToChange(0)[60] ^= 0x10; },
                 {"ICD groups (block 25040100): 1 byte changed"}},
        DiffCase{"UnshownExtensionBytesCounted",
                 [](TTableRegistry& r) { r.ExtParameters->BlockToChange(1)[15] ^= 0x01; },
                 {"extension 100: 1 byte changed that no column shows"}}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.Name); });

TEST(ProgrammeDiffWhole, EqualProgrammesHaveNoLineOtherModelsCompareBytes) {
    const TProgrammeFile base = Base();
    TProgrammeFile other = base;
    other.Date = "2030-01-01T00:00:00Z";  // when and by what it was read is no difference
    other.FirmwareText = "other";
    EXPECT_TRUE(DiffProgrammes(base, "a", other, "b").empty());
    other.Model = 4;
    const auto lines = DiffProgrammes(base, "a", other, "b");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "PBX model: KX-TDE600 -> KX-TDE100/200");
}

// A new number for extension record `record` that the plan holds and no
// other record has, made in the programme's tables.
std::string Renumber(TTableRegistry& r, int record) {
    for (int n = 100; n < 10000; ++n) {
        const std::string number = std::to_string(n);
        int index = -1;
        if (r.ExtParameters->FindExtension(*r.FlexNumber, number, index) == erDone) continue;
        if (r.ExtParameters->SetExtNumber(*r.FlexNumber, record, number) == erDone) return number;
    }
    ADD_FAILURE() << "no free number for record " << record;
    return {};
}

// A key that names an extension by its record (an SDN key) changes no byte
// when the extension is renumbered: the diff lists it as following that
// change, every such key and no other, next to the extension's own line.
TEST(ProgrammeDiffFollowing, AKeyNamingTheRenumberedRecordIsListedAsFollowing) {
    const int record = 1;
    const TProgrammeFile base = Edited(Base(), [&](TTableRegistry& r) {
        std::string number;
        r.ExtParameters->GetExtNumber(*r.FlexNumber, record, number);
        TFBFbinData sdn(6);
        sdn.FuncCode = 8;
        sdn.Ext2 = number;
        r.FlexButtons->SetButton(Ext, 6, sdn);
    });
    TOfflineProgramme before(base, "base");
    std::string old;
    before.Registry().ExtParameters->GetExtNumber(*before.Registry().FlexNumber, record, old);
    const auto following = KeysFollowingRecord(before.Registry(), record);
    ASSERT_FALSE(following.empty());
    std::string number;
    const TProgrammeFile changed = Edited(base, [&](TTableRegistry& r) { number = Renumber(r, record); });
    ASSERT_FALSE(number.empty());

    const std::vector<TDiffRow> rows = DiffProgrammeRows(base, "a", changed, "b");
    std::vector<std::string> follows;
    for (const TDiffRow& row : rows)
        if (row.Follows) follows.push_back(row.Line);
    ASSERT_EQ(follows.size(), following.size());
    for (std::size_t i = 0; i < following.size(); ++i) {
        const std::string key = "extension " + following[i].Extension + " key " + std::to_string(following[i].Button);
        EXPECT_EQ(follows[i].rfind(key + ": " + following[i].Function + " ", 0), 0u) << follows[i];
        EXPECT_NE(follows[i].find(" -> "), std::string::npos) << follows[i];
        EXPECT_EQ(follows[i].substr(follows[i].size() - std::string(" (follows extension " + number + " by itself)").size()),
                  " (follows extension " + number + " by itself)")
            << follows[i];
    }
    // The key as the keys view shows it, with the old and the new number.
    const std::string sdnKey = "extension 100 key 6: SDN Immediate " + old + " Ring tone 01 -> SDN Immediate " + number +
                               " Ring tone 01 (follows extension " + number + " by itself)";
    EXPECT_NE(std::find(follows.begin(), follows.end(), sdnKey), follows.end());
    // The extension's own change is there, and nothing else than it and its keys.
    const auto lines = DiffProgrammes(base, "a", changed, "b");
    EXPECT_EQ(lines.size(), following.size() + 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "extension " + number + ": number " + old + " -> " + number),
              lines.end());
}

// pbxctl diff of two files needs no PBX and no link: exit 0 and nothing shown
// when equal, exit 1 and the lines when not, 3 for a file it cannot use.
TEST(ProgrammeDiffCommand, TwoFilesCompareWithoutAPbx) {
    const std::string dir = ::testing::TempDir();
    const std::string a = dir + "programme_diff_a.pbxp", b = dir + "programme_diff_b.pbxp",
                      bad = dir + "programme_diff_bad.pbxp";
    const TProgrammeFile base = Base();
    SaveProgrammeFile(base, a);
    SaveProgrammeFile(Edited(base, [](TTableRegistry& r) { r.SpeedDials->SetSpeedDial(17, "", ""); }), b);
    std::ofstream(bad) << "not a programme";
    const std::string pbxctl = test::ProgramPath("pbxctl");

    test::ProgramResult same = test::RunProgram(pbxctl, {"diff", a, a});
    EXPECT_EQ(same.ExitCode, 0) << same.Err;
    EXPECT_EQ(same.Out, "");
    test::ProgramResult differ = test::RunProgram(pbxctl, {"diff", a, b});
    EXPECT_EQ(differ.ExitCode, 1) << differ.Err;
    EXPECT_EQ(differ.Out, "Differences from " + a + " to " + b + ":\nspeed dial 17: \"Bob\" 0123 -> (empty)\n");
    // A renumbered extension: the SDN key that names it by its record is
    // printed as following it.
    const std::string c = dir + "programme_diff_c.pbxp";
    std::string number;
    SaveProgrammeFile(Edited(base, [&](TTableRegistry& r) {
                          TFBFbinData sdn(6);
                          sdn.FuncCode = 8;
                          sdn.Ext2 = "101";
                          r.FlexButtons->SetButton(Ext, 6, sdn);
                      }),
                      a);
    SaveProgrammeFile(Edited(LoadProgrammeFile(a), [&](TTableRegistry& r) { number = Renumber(r, 1); }), c);
    test::ProgramResult follows = test::RunProgram(pbxctl, {"diff", a, c});
    EXPECT_EQ(follows.ExitCode, 1) << follows.Err;
    EXPECT_NE(follows.Out.find("\nextension " + number + ": number 101 -> " + number + "\n"), std::string::npos) << follows.Out;
    EXPECT_NE(follows.Out.find("\nextension 100 key 6: SDN Immediate 101 Ring tone 01 -> SDN Immediate " + number +
                               " Ring tone 01 (follows extension " + number + " by itself)\n"),
              std::string::npos)
        << follows.Out;
    std::remove(c.c_str());
    test::ProgramResult broken = test::RunProgram(pbxctl, {"diff", a, bad});
    EXPECT_EQ(broken.ExitCode, 3);
    EXPECT_NE(broken.Err.find(bad + ": not a PBX programme file"), std::string::npos) << broken.Err;
    // Against the PBX a link is needed.
    EXPECT_EQ(test::RunProgram(pbxctl, {"diff", a, "pbx"}).ExitCode, 2);
    for (const auto& f : {a, b, bad}) std::remove(f.c_str());
}

}  // namespace
