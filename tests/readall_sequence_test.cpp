// The read-all sequence over the fake PBX loaded with a generated programme:
// the seven tables in order with the transfers each model calls for, the
// progress lines, the stop at the first failure, the registry, and a write-back
// that changes no byte of the PBX's blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Read_all.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "link/circular_pointer.h"
#include "simulator/programme_generator.h"
#include "support/fake_comm.h"
#include "tables/pbx_data_ExtensionParams.h"
#include "tables/pbx_data_FlexibleNumbering.h"
#include "tables/pbx_data_ICD_group.h"
#include "tables/pbx_data_NDSS.h"
#include "tables/pbx_data_SpeedDial.h"
#include "tables/pbx_data_dial_strings.h"
#include "views/progress_tracker.h"

namespace pbx {
namespace {

using test::FakeOp;
using test::FakeRequest;
using test::TFakeComm;

// One line per table in reading order. Each is the entry's caption with its last dot replaced by
// the result, so "Extensions.." becomes "Extensions. Ok".
const std::vector<std::string> OkLines = {"Flex numbering. Ok", "Extensions. Ok",     "Speed dials. Ok",
                                          "ICD groups. Ok",     "Dial strings. Ok",   "NDSS key table. Ok",
                                          "Flex buttons. Ok"};

// Turns a recorded request into the same text that RB and RW build, so a whole sequence can be
// compared as a vector of strings and a mismatch can be read directly.
std::string Describe(const FakeRequest& r) {
    std::string s = test::FakeOpName(r.Op);
    s += " " + HexDump(r.Address);
    // Only the by-record operations have a range to print; a whole-block request is described by
    // its operation and address alone.
    if (r.Op == FakeOp::ReadBlock || r.Op == FakeOp::WriteBlock)
        s += " " + std::to_string(r.First) + "+" + std::to_string(r.Count) + "x" + std::to_string(r.Size);
    return s;
}

// The address here is six bytes: two leading bytes, then the four-byte block id that RW takes
// alone. "first+count x size" must be spelt exactly as in Describe.
std::string RB(const std::string& address, int first, int count, int size) {
    return "ReadBlock " + address + " " + std::to_string(first) + "+" + std::to_string(count) + "x" +
           std::to_string(size);
}
std::string RW(const std::string& id) { return "ReadWholeBlock " + id; }

// The transfers the PC makes to read everything on a model, in order.
std::vector<std::string> ExpectedReads(int model) {
    // Every model starts with these two reads, which make up the flex numbering table. The
    // extension table therefore begins at the third request.
    std::vector<std::string> r = {RB("01 12 21 03 02 00", 0, 64, 8), RB("01 02 42 01 01 01", 0, 128, 8)};
    const int ext = GeneratedExtensionCount(model);
    const int groups = model == 5 || model == 6 ? 128 : 64;
    if (model <= 1) {
        r.push_back(RB("02 02 25 0A 02 00", 0, 304, 80));
        r.push_back(RB("01 02 25 0A 01 01", 0, 304, 16));
        // 1000 records of 68 bytes would be 68000 bytes, so they go in two parts: 962 records make
        // 65416 bytes, and the second part starts at record 962 with the remaining 38.
        r.push_back(RB("01 02 42 01 04 00", 0, 962, 68));
        r.push_back(RB("01 02 42 01 04 00", 962, 38, 68));
        r.push_back(RB("01 02 25 04 01 00", 0, groups, 52));
        if (model == 0) {
            r.push_back(RB("02 02 43 0A 00 00", 0, 1000, 36));
        } else {
            // 2000 records of 36 bytes are 72000 bytes and are split after 1820 (65520 bytes).
            // Model 0 has 1000 records, 36000 bytes, and needs one read.
            r.push_back(RB("02 02 43 0A 00 00", 0, 1820, 36));
            r.push_back(RB("02 02 43 0A 00 00", 1820, 180, 36));
        }
        r.push_back(RB("01 02 C2 03 02 00", 0, 251, 48));
        const int slots = model == 0 ? 128 : 304;
        // A step of 113 slots of 576 bytes is 65088 bytes, and the minimum trims the last step.
        // Model 0 gives 0+113 and 113+15; model 1 gives 0+113, 113+113 and 226+78.
        for (int first = 0; first < slots; first += 113)
            r.push_back(RB("02 01 43 08 01 00", first, std::min(113, slots - first), 576));
        return r;
    }
    r.push_back(RW("25 0A 02 00"));
    // From model 2 on, only this block and the ICD groups are still read by record. The count here
    // follows the generated extensions, where models 0 and 1 ask for a fixed 304.
    r.push_back(RB("02 02 25 0A 01 01", 0, ext, 16));
    r.push_back(RW("42 01 04 00"));
    r.push_back(RB("01 02 25 04 01 00", 0, groups, 52));
    r.push_back(RW("43 0A 00 00"));
    r.push_back(RW("C2 03 02 00"));
    r.push_back(RW("43 08 01 00"));
    // These two belong to the flex buttons, the last table. Their order counts, because the
    // vectors are compared element by element.
    if (model >= 4) {
        r.push_back(RW("C4 03 01 01"));
        r.push_back(RW("C4 03 01 00"));
    }
    return r;
}

// Declare it before the TRAlist that uses it: the list refers to both members and clears the
// registry's slots when it is destroyed, so they must outlive it.
struct Pbx {
    explicit Pbx(int model) : Comm(model) { Comm.Store = MakeProgrammeBlocks(model, 7); }
    TFakeComm Comm;
    TTableRegistry Registry;
};

class ReadAllByModel : public ::testing::TestWithParam<int> {};

TEST_P(ReadAllByModel, ReadsSevenTablesWithTheModelsTransfers) {
    const int model = GetParam();
    Pbx pbx(model);
    TRAlist list(pbx.Comm, pbx.Registry);
    TProgressTracker progress(&pbx.Comm, nullptr);
    // Stops the test here on failure, since the checks below assume that all seven tables were
    // read; the log shows which request went wrong.
    ASSERT_TRUE(list.ReadAll(progress)) << pbx.Comm.Log();

    std::vector<std::string> made;
    for (const FakeRequest& r : pbx.Comm.Requests) made.push_back(Describe(r));
    EXPECT_EQ(made, ExpectedReads(model));
    EXPECT_EQ(pbx.Comm.Oversized, 0);

    std::vector<std::string> lines;
    for (const auto& line : progress.Lines()) {
        lines.push_back(line.Text);
        EXPECT_EQ(line.Image, piDone);
    }
    EXPECT_EQ(lines, OkLines);
    EXPECT_FALSE(progress.CloseButtonVisible());

    for (const auto& entry : list.Entries()) EXPECT_TRUE(entry->Table()->IsValid()) << entry->Caption;
    EXPECT_EQ(pbx.Registry.ExtParameters->ExtCount, GeneratedExtensionCount(model));
    EXPECT_EQ(pbx.Registry.FlexButtons->ExtCount, TFlexButtons::FlexBtnExtCounts[model]);
    EXPECT_EQ(pbx.Registry.FlexButtons->MaxButtons(), model >= 4 ? 84 : 36);
    EXPECT_EQ(pbx.Registry.DialStrings->SlotCount, TDialStrings::ModelSlotCount(model));
}

TEST_P(ReadAllByModel, WriteBackRightAfterAReadChangesNoByte) {
    const int model = GetParam();
    Pbx pbx(model);
    TRAlist list(pbx.Comm, pbx.Registry);
    TProgressTracker progress(&pbx.Comm, nullptr);
    ASSERT_TRUE(list.ReadAll(progress));
    const auto before = pbx.Comm.Store;
    // Drops the requests of the read, so that the loop at the end sees only what the write-back
    // sent.
    pbx.Comm.Requests.clear();
    for (const auto& entry : list.Entries()) EXPECT_TRUE(entry->Table()->WriteToPBX()) << entry->Caption;
    EXPECT_EQ(pbx.Comm.Oversized, 0);
    ASSERT_EQ(pbx.Comm.Store.size(), before.size());
    for (const auto& [id, bytes] : before) {
        // Checked before indexing, because operator[] on a map would insert an empty block for a
        // missing id. With the equal sizes above, this also shows that no block was added.
        ASSERT_TRUE(pbx.Comm.Store.count(id)) << HexDump(id);
        EXPECT_TRUE(pbx.Comm.Store[id] == bytes) << "block " << HexDump(id) << " changed";
    }
    // Every transfer was a write of the model's kind.
    for (const FakeRequest& r : pbx.Comm.Requests) {
        EXPECT_TRUE(r.Op == FakeOp::WriteBlock || r.Op == FakeOp::WriteWholeBlock) << Describe(r);
        if (model <= 1) {
            EXPECT_EQ(r.Op, FakeOp::WriteBlock) << Describe(r);
        }
    }
}

TEST_P(ReadAllByModel, RefusedExtensionReadEndsTheSequence) {
    const int model = GetParam();
    Pbx pbx(model);
    const ByteString extId = Bytes({0x25, 0x0A, 0x02, 0x00});
    // The refusal has to name the operation the model really uses for this block, by record for
    // models 0 and 1 and whole for the others, or it would never match a request.
    pbx.Comm.Refuse(model <= 1 ? FakeOp::ReadBlock : FakeOp::ReadWholeBlock, extId, 1);
    TRAlist list(pbx.Comm, pbx.Registry);
    TProgressTracker progress(&pbx.Comm, nullptr);
    EXPECT_FALSE(list.ReadAll(progress));

    std::vector<std::string> lines;
    for (const auto& line : progress.Lines()) lines.push_back(line.Text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Flex numbering. Ok", "Extensions. Failed!"}));
    EXPECT_EQ(progress.Lines().back().Image, piFailed);
    EXPECT_TRUE(progress.CloseButtonVisible());
    // The failure is reported by the caption with both dots, not by the text of the progress line.
    EXPECT_EQ(progress.FirstFailure(), "Extensions..");
    // Nothing after the extension table's first transfer was asked for.
    ASSERT_EQ(pbx.Comm.Requests.size(), 3u) << pbx.Comm.Log();
    EXPECT_EQ(pbx.Comm.Requests[2].Id(), extId);
    EXPECT_TRUE(pbx.Registry.FlexNumber->IsValid());
    // The tables not read do exist, since the list creates all of them up front; they are just not
    // valid yet.
    EXPECT_FALSE(pbx.Registry.ExtParameters->IsValid());
    EXPECT_FALSE(pbx.Registry.SpeedDials->IsValid());
    EXPECT_FALSE(pbx.Registry.DialStrings->IsValid());
    EXPECT_FALSE(pbx.Registry.NDSSkeyTable->IsValid());
    EXPECT_FALSE(pbx.Registry.FlexButtons->IsValid());
}

// The end of Range is exclusive, so the models run from 0 to 6.
INSTANTIATE_TEST_SUITE_P(Models, ReadAllByModel, ::testing::Range(0, 7));

TEST(ReadAll, RegistryHoldsOneInstanceOfEachTableUntilTheListGoes) {
    TFakeComm comm;
    TTableRegistry registry;
    {
        TRAlist list(comm, registry);
        ASSERT_EQ(list.Entries().size(), 7u);
        const char* names[] = {"TFlexNumber", "TMainExtParameters", "TSpeedDials", "TICDgroups",
                               "TDialStrings", "TNDSSkeyTable", "TFlexButtons"};
        const char* captions[] = {"Flex numbering..", "Extensions..", "Speed dials..", "ICD groups..",
                                  "Dial strings..", "NDSS key table..", "Flex buttons.."};
        // The number of transfers each entry declares, not a count of requests: nothing is read in
        // this test.
        const int transfers[] = {2, 2, 1, 1, 1, 1, 1};
        for (size_t k = 0; k < 7; ++k) {
            const TRAcmd& e = *list.Entries()[k];
            EXPECT_STREQ(e.TableClass.ClassName, names[k]);
            EXPECT_EQ(e.Caption, captions[k]);
            EXPECT_EQ(e.Transfers, transfers[k]);
            EXPECT_EQ(e.TableSlot.Get(), e.Table());
            EXPECT_EQ(&e.Table()->ClassType(), &e.TableClass);
            EXPECT_EQ(e.Table()->Registry, &registry);
        }
        // The cast to the base class lets the typed registry slot be compared with the entry's
        // base pointer.
        EXPECT_EQ(static_cast<TPbxBaseData*>(registry.FlexNumber), list.Entries()[0]->Table());
        EXPECT_EQ(static_cast<TPbxBaseData*>(registry.FlexButtons), list.Entries()[6]->Table());
        // Creating again replaces every instance and keeps the slots in step.
        list.CreateTables();
        EXPECT_NE(static_cast<const TPbxBaseData*>(registry.SpeedDials), nullptr);
        EXPECT_EQ(static_cast<TPbxBaseData*>(registry.SpeedDials), list.Entries()[2]->Table());
    }
    // The list's destructor has run at the closing brace, so no slot may still point to a
    // destroyed table.
    EXPECT_EQ(registry.FlexNumber, nullptr);
    EXPECT_EQ(registry.ExtParameters, nullptr);
    EXPECT_EQ(registry.SpeedDials, nullptr);
    EXPECT_EQ(registry.ICDgroups, nullptr);
    EXPECT_EQ(registry.DialStrings, nullptr);
    EXPECT_EQ(registry.NDSSkeyTable, nullptr);
    EXPECT_EQ(registry.FlexButtons, nullptr);
}

TEST(ReadAll, ARepeatedReadOverwritesAndATableNotReachedKeepsItsData) {
    Pbx pbx(4);
    TRAlist list(pbx.Comm, pbx.Registry);
    TProgressTracker first(&pbx.Comm, nullptr);
    ASSERT_TRUE(list.ReadAll(first));
    const ByteString keys = pbx.Registry.FlexButtons->Blocks[0];
    // Model 4 reads this NDSS block whole, as the sixth table, so the first read passes and the
    // second stops just before the flex buttons.
    pbx.Comm.Refuse(FakeOp::ReadWholeBlock, Bytes({0xC2, 0x03, 0x02, 0x00}), 2);
    // A fresh tracker, so the six lines counted below, five done and one failed, are those of the
    // second read alone.
    TProgressTracker second(&pbx.Comm, nullptr);
    EXPECT_FALSE(list.ReadAll(second));
    EXPECT_EQ(second.Lines().size(), 6u);
    EXPECT_EQ(second.Lines().back().Text, "NDSS key table. Failed!");
    EXPECT_TRUE(pbx.Registry.FlexButtons->Blocks[0] == keys);
    // Starting a new read does not invalidate tables in advance; one that is not reached stays
    // valid with its earlier bytes.
    EXPECT_TRUE(pbx.Registry.FlexButtons->IsValid());
}

}  // namespace
}  // namespace pbx
