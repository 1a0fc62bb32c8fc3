// The differences list: its rows are the lines pbxctl diff prints; checks,
// links, filter and count; and the programme of only the checked changes,
// which leaves every unchecked record as the first programme has it, on
// paper and on a PBX served by pbxsim over TCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "flexbuttons/pbx_data_FlexBtns.h"
#include "programme/live_programme.h"
#include "programme/programme_differences.h"
#include "programme/programme_restore.h"
#include "programme/programme_tables.h"
#include "protocol/CommKXTDA.h"
#include "support/pbxctl_against_sim.h"
#include "support/programme_edits.h"
#include "support/read_tables.h"
#include "support/run_program.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_SpeedDial.h"

using namespace pbx;
using test::EditedProgramme;
using test::GeneratedProgramme;
using test::SetProgrammeKey;

namespace {

using Lines = std::vector<std::string>;

const ByteString kStrayBlock("\x7f\x01\x02\x03", 4);  // a block of no table

// A change of every kind the list knows: fields of one extension in
// different records, a speed dial, a key that takes a new dial string, a
// label, bytes of a table nobody interprets, and a block of no table.
TProgrammeFile Changed(const TProgrammeFile& base) {
    TProgrammeFile to = EditedProgramme(base, [](TTableRegistry& r) {
        r.ExtParameters->SetExtName(0, "Anne");
        r.ExtParameters->SetCOS(0, 7);
        r.ExtParameters->SetExtName(2, "Carl");
        r.SpeedDials->SetSpeedDial(17, "0123", "Bob");
        SetProgrammeKey(r, 0, 5, "One touch", "123#");
        SetProgrammeKey(r, 1, 3, "DSS", "101", "Desk");
        r.ICDgroups->BlockToChange(0)[60] ^= 0x10;
    });
    to.Blocks[kStrayBlock] = ByteString("abc");
    return to;
}

Lines LinesOf(const TProgrammeDifferences& d, const std::vector<std::size_t>& rows) {
    Lines lines;
    for (std::size_t i : rows) lines.push_back(d.Rows()[i].Diff.Line);
    return lines;
}

std::vector<std::size_t> RowsWhere(const TProgrammeDifferences& d, bool checked) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < d.Rows().size(); ++i)
        if (d.Rows()[i].Checked == checked) rows.push_back(i);
    return rows;
}

std::size_t RowOf(const TProgrammeDifferences& d, const std::string& start) {
    for (std::size_t i = 0; i < d.Rows().size(); ++i)
        if (d.Rows()[i].Diff.Line.rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no row " << start;
    return 0;
}

class Differences : public ::testing::TestWithParam<int> {};

// One routine makes the rows and pbxctl diff's lines: the list's text is what
// pbxctl diff of the two files prints, header and lines.
TEST_P(Differences, RowsAreTheLinesPbxctlDiffPrints) {
    const TProgrammeFile base = GeneratedProgramme(GetParam(), 21), to = Changed(base);
    TProgrammeDifferences d(base, "a.pbxp", to, "b.pbxp");
    ASSERT_GE(d.Rows().size(), 8u);
    EXPECT_EQ(LinesOf(d, d.Shown("")), DiffProgrammes(base, "a", to, "b"));
    for (const auto& row : d.Rows()) {
        EXPECT_NE(row.Diff.Line.find(row.Diff.Record + ": "), std::string::npos) << row.Diff.Line;
        EXPECT_NE(row.Diff.Line.find(row.Diff.New), std::string::npos) << row.Diff.Line;
    }
    const std::string dir = ::testing::TempDir();
    const std::string a = dir + "differences_a.pbxp", b = dir + "differences_b.pbxp";
    SaveProgrammeFile(base, a);
    SaveProgrammeFile(to, b);
    TProgrammeDifferences files(LoadProgrammeFile(a), a, LoadProgrammeFile(b), b);
    test::ProgramResult diff = test::RunProgram(test::ProgramPath("pbxctl"), {"diff", a, b});
    EXPECT_EQ(diff.ExitCode, 1) << diff.Err;
    EXPECT_EQ(diff.Out, files.Text(files.Shown("")));
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// Every unit of linked rows unchecked in turn: the target differs from the
// first programme in exactly the checked rows, and from the second in
// exactly the unchecked ones: an unchecked record is the first's, byte for byte.
TEST_P(Differences, UncheckedChangesStayAsTheFirstProgrammeHasThem) {
    const TProgrammeFile base = GeneratedProgramme(GetParam(), 21), to = Changed(base);
    TProgrammeDifferences d(base, "the PBX", to, "file");
    EXPECT_EQ(d.Target().Blocks, to.Blocks);
    std::vector<bool> seen(d.Rows().size());
    for (std::size_t i = 0; i < d.Rows().size(); ++i) {
        if (seen[i]) continue;
        d.CheckAll(true);
        d.Check(i, false);
        const auto unchecked = RowsWhere(d, false);
        for (std::size_t k : unchecked) seen[k] = true;
        SCOPED_TRACE(d.Rows()[i].Diff.Line);
        const TProgrammeFile target = d.Target();
        EXPECT_EQ(target.Date, base.Date);
        EXPECT_EQ(DiffProgrammes(base, "the PBX", target, "file"), LinesOf(d, RowsWhere(d, true)));
        EXPECT_EQ(DiffProgrammes(target, "the PBX", to, "file"), LinesOf(d, unchecked));
    }
    d.CheckAll(false);
    EXPECT_EQ(d.Target(), base);
}

INSTANTIATE_TEST_SUITE_P(Models, Differences, ::testing::Values(1, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Model" + std::to_string(info.param); });

// Fields in bytes of their own stand alone; a key goes with the dial string
// that holds its number, either way round, and says why.
TEST(DifferencesLinks, AKeyGoesWithItsDialStringFieldsOfTheirOwnBytesDoNot) {
    const TProgrammeFile base = GeneratedProgramme(5, 21), to = Changed(base);
    TProgrammeDifferences d(base, "the PBX", to, "file");
    const std::size_t name = RowOf(d, "extension 100: name"), cos = RowOf(d, "extension 100: COS");
    const std::size_t key = RowOf(d, "extension 100 key 5:"), string = RowOf(d, "dial string");
    EXPECT_TRUE(d.Linked(name).empty());
    EXPECT_EQ(d.LinkReason(name), "");
    EXPECT_EQ(d.Linked(key), std::vector<std::size_t>{string});
    EXPECT_EQ(d.LinkReason(key), "goes with 1 other change: a key and the dial string that holds its number are sent together");
    EXPECT_EQ(d.LinkedWith(name), "");
    EXPECT_EQ(d.LinkedWith(key), "with " + d.Rows()[string].Diff.Record);
    EXPECT_EQ(d.LinkedWith(string), "with extension 100 key 5");
    d.Check(string, false);
    EXPECT_FALSE(d.Rows()[key].Checked);
    EXPECT_TRUE(d.Rows()[cos].Checked);
    d.Check(key, true);
    EXPECT_TRUE(d.Rows()[string].Checked);
    d.Check(name, false);
    EXPECT_TRUE(d.Rows()[cos].Checked);
}

// A key that names an extension by its record goes with the extension's
// number: checked and unchecked with it, said why; the programme of only the
// other changes keeps the old number, and the key with it.
TEST(DifferencesLinks, AKeyFollowingARenumberedExtensionGoesWithItsNumber) {
    const TProgrammeFile base = EditedProgramme(GeneratedProgramme(5, 21), [](TTableRegistry& r) {
        TFBFbinData sdn(6);
        sdn.FuncCode = 8;
        sdn.Ext2 = "101";
        r.FlexButtons->SetButton("100", 6, sdn);
    });
    std::string number;
    const TProgrammeFile to = EditedProgramme(base, [&](TTableRegistry& r) {
        r.ExtParameters->SetExtName(0, "Anne");
        for (int n = 100; n < 10000 && number.empty(); ++n) {
            int index = -1;
            if (r.ExtParameters->FindExtension(*r.FlexNumber, std::to_string(n), index) == erDone) continue;
            if (r.ExtParameters->SetExtNumber(*r.FlexNumber, 1, std::to_string(n)) == erDone) number = std::to_string(n);
        }
    });
    ASSERT_FALSE(number.empty());
    TProgrammeDifferences d(base, "the PBX", to, "file");
    const std::size_t renumbered = RowOf(d, "extension " + number + ": number 101 -> " + number);
    const std::size_t key = RowOf(d, "extension 100 key 6: SDN Immediate 101 Ring tone 01 -> SDN Immediate " + number);
    const std::size_t name = RowOf(d, "extension 100: name");
    EXPECT_TRUE(d.Rows()[key].Diff.Follows);
    EXPECT_EQ(d.Rows()[key].Diff.Line, "extension 100 key 6: SDN Immediate 101 Ring tone 01 -> SDN Immediate " +
                                           number + " Ring tone 01 (follows extension " + number + " by itself)");
    EXPECT_EQ(d.Groups()[d.Rows()[key].Group], "Keys");
    const auto linked = d.Linked(key);
    EXPECT_NE(std::find(linked.begin(), linked.end(), renumbered), linked.end());
    EXPECT_EQ(d.LinkReason(renumbered).substr(d.LinkReason(renumbered).find(':')),
              ": a key that names an extension by its record follows the extension's number by itself");
    EXPECT_TRUE(d.Linked(name).empty());
    d.Check(key, false);
    EXPECT_FALSE(d.Rows()[renumbered].Checked);
    EXPECT_TRUE(d.Rows()[name].Checked);
    // Only the name is applied: extension 101 keeps its number, the key names it.
    TOfflineProgramme target(d.Target(), "target");
    std::string held;
    target.Registry().ExtParameters->GetExtNumber(*target.Registry().FlexNumber, 1, held);
    EXPECT_EQ(held, "101");
    d.Check(renumbered, true);
    EXPECT_TRUE(d.Rows()[key].Checked);
    TOfflineProgramme all(d.Target(), "all");
    all.Registry().ExtParameters->GetExtNumber(*all.Registry().FlexNumber, 1, held);
    EXPECT_EQ(held, number);
}

// A block whose length differs between the sides is applied whole: its
// records cannot be taken one by one, so its rows go together.
TEST(DifferencesLinks, ABlockThatChangesLengthGoesWhole) {
    const TProgrammeFile base = GeneratedProgramme(5, 21);
    TProgrammeFile to = Changed(base);
    TProgrammeDifferences before(base, "the PBX", to, "file");
    EXPECT_TRUE(before.Linked(RowOf(before, "extension 100: name")).empty());
    // Ten more extension records.
    TOfflineProgramme p(base, "base");
    const ByteString extensions = ProgrammeTables(p.Registry(), 5)[1].Blocks[0].Id;
    to.Blocks[extensions] += ByteString(10 * static_cast<std::size_t>(p.Registry().ExtParameters->MainRecSize), '\0');
    TProgrammeDifferences d(base, "the PBX", to, "file");
    const std::size_t name = RowOf(d, "extension 100: name");
    EXPECT_FALSE(d.Linked(name).empty());
    EXPECT_NE(d.LinkReason(name).find("its block changes length"), std::string::npos);
    EXPECT_EQ(d.LinkedWith(name).rfind("with ", 0), 0u);
    d.Check(name, false);
    EXPECT_EQ(*d.Target().Find(extensions), *base.Find(extensions));
    d.Check(name, true);
    EXPECT_EQ(*d.Target().Find(extensions), *to.Find(extensions));
}

// The count line counts rows, views and checks in words that agree with the
// numbers; the filter matches views, records, fields and values, in any case;
// a view's check is all, some or none of its rows.
TEST(DifferencesList, CountLineFilterAndGroupChecks) {
    const TProgrammeFile base = GeneratedProgramme(5, 21);
    TProgrammeDifferences one(base, "a", EditedProgramme(base, [](TTableRegistry& r) {
                                  r.SpeedDials->SetSpeedDial(17, "0123", "Bob");
                              }), "b");
    EXPECT_EQ(one.CountLine(), "1 change in 1 view; 1 checked");
    TProgrammeDifferences none(base, "a", base, "b");
    EXPECT_EQ(none.CountLine(), "No changes");
    EXPECT_EQ(none.Text(none.Shown("")), "");

    TProgrammeDifferences d(base, "a", Changed(base), "b");
    const std::size_t rows = d.Rows().size(), views = d.Groups().size();
    EXPECT_EQ(d.CountLine(), std::to_string(rows) + " changes in " + std::to_string(views) + " views; " +
                                 std::to_string(rows) + " checked");
    EXPECT_EQ(d.Groups().front(), "Extensions");
    EXPECT_NE(std::find(d.Groups().begin(), d.Groups().end(), "Keys"), d.Groups().end());
    EXPECT_EQ(d.Groups().back(), "Other blocks");
    // A restore writes tables only: a checked change of no table is said.
    EXPECT_EQ(d.NotWrittenText(),
              "1 checked change in other blocks is not written: a restore writes only the tables the tool reads.");
    EXPECT_EQ(one.NotWrittenText(), "");

    EXPECT_EQ(LinesOf(d, d.Shown("BOB")), Lines{"speed dial 17: (empty) -> \"Bob\" 0123"});
    EXPECT_EQ(d.Shown("speed dials").size(), 1u);  // the view's name
    EXPECT_EQ(d.Shown("zzz").size(), 0u);
    EXPECT_EQ(d.Text(d.Shown("bob")), "Differences from a to b:\nspeed dial 17: (empty) -> \"Bob\" 0123\n");

    const std::size_t keys = static_cast<std::size_t>(
        std::find(d.Groups().begin(), d.Groups().end(), "Keys") - d.Groups().begin());
    EXPECT_EQ(d.GroupCheck(keys), TProgrammeDifferences::TGroupCheck::All);
    d.Check(RowOf(d, "extension 101 key 3"), false);
    EXPECT_EQ(d.GroupCheck(keys), TProgrammeDifferences::TGroupCheck::Some);
    d.CheckGroup(keys, false);
    EXPECT_EQ(d.GroupCheck(keys), TProgrammeDifferences::TGroupCheck::None);
    // Three key rows (a key's label has bytes of its own on this model), and
    // the dial string that went with its key.
    EXPECT_FALSE(d.Rows()[RowOf(d, "dial string")].Checked);
    EXPECT_EQ(d.CheckedCount(), rows - 4);
    EXPECT_EQ(d.Text(d.CheckedRows()).find("key"), std::string::npos);
}

// The checked changes sent through the restore to a PBX served by pbxsim over
// TCP: read back, the PBX differs from the file in the unchecked rows alone.
TEST(DifferencesSend, OnlyTheCheckedChangesReachThePbx) {
    const std::string password = "1357";
    test::TProgrammedSim sim("differences_send", 5, 11, password);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TKXTDAcomm comm;
    comm.PbxModel = 5;
    comm.IpAddress = "127.0.0.1";
    comm.IpPort = sim.Port();
    ASSERT_EQ(comm.Connect(password, chLan), crConnected);
    TLiveProgramme live(comm);
    ASSERT_TRUE(live.Read({}));
    const TProgrammeFile held = live.Capture();
    const TProgrammeFile file = Changed(held);
    TProgrammeDifferences d(held, "the PBX", file, "file.pbxp");
    d.Check(RowOf(d, "speed dial 17"), false);
    d.Check(RowOf(d, "extension 100: name"), false);
    const Lines unchecked = LinesOf(d, RowsWhere(d, false));
    ASSERT_EQ(unchecked.size(), 2u);

    TRestore restore(live, d);
    ASSERT_FALSE(restore.Plan().empty());
    const auto outcomes = restore.Write({});
    comm.Disconnect();
    for (const auto& o : outcomes) EXPECT_TRUE(o.Restored()) << RestoreOutcomeText(o, "");
    EXPECT_TRUE(RestoreComplete(outcomes));

    test::TPbxTables after(5, sim.Port(), password);
    TProgrammeFile now = CaptureProgramme(after.Comm, after.Registry);
    now.Blocks[kStrayBlock] = ByteString("abc");  // a PBX keeps no block of no table
    EXPECT_EQ(DiffProgrammes(now, "the PBX", file, "file.pbxp"), unchecked);
}

}  // namespace
