// Key edits that store what the user asked for: keys read from short blocks,
// numbers the direct form cannot hold, group keys validated as specified,
// parameters typed as a person types them.
#include <gtest/gtest.h>

#include <functional>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "support/hex_bytes.h"
#include "support/keys_tables.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

using namespace pbx;
using pbx::test::Hex;
using pbx::test::KeysTables;

namespace {

// ---- keys of a slot whose blocks are short or empty

TEST(KeysShortBlocks, WhatIsThereReadsAndWritesIntoWhatIsMissingFail) {
    struct Size {
        const char* Name;
        int Block;
        bool Empty;
    };
    const Size sizes[] = {{"block 0 short", 0, false}, {"block 0 empty", 0, true}, {"block 1 short", 1, false},
                          {"block 1 empty", 1, true},  {"block 2 short", 2, false}, {"block 2 empty", 2, true}};
    const int slotSize[] = {TFlexButtons::SlotSize, TFlexButtons::UpperSlotSize, TFlexButtons::UpperSlotSize};
    for (const Size& size : sizes) {
        for (int b : {1, 36, 37, 84}) {
            SCOPED_TRACE(std::string(size.Name) + ", key " + std::to_string(b));
            KeysTables t(4, {"101", "102"});
            // Every key of 102 (slot 1) a Conference key, keys 1..48 labelled.
            for (int k = 1; k <= 84; ++k) {
                TFBFbinData rec(k);
                rec.FuncCode = 48;
                if (k <= 48) rec.BtnLabel = "L" + std::to_string(k);
                t.Keys->SetButton("102", k, rec);
            }
            // Slot 1 half there (short) or the whole block gone (empty).
            ByteString& block = t.Keys->Blocks[static_cast<std::size_t>(size.Block)];
            block.resize(size.Empty ? 0 : static_cast<std::size_t>(slotSize[size.Block] * 3 / 2));
            const std::vector<ByteString> before = t.Keys->Blocks;

            const int recordBlock = b <= 36 ? 0 : 1;
            const std::size_t recordEnd = static_cast<std::size_t>(TFlexButtons::RecordOffset(1, b) + 16);
            const bool recordThere = t.Keys->Blocks[static_cast<std::size_t>(recordBlock)].size() >= recordEnd;
            const bool labelThere =
                b <= 48 && t.Keys->Blocks[2].size() > static_cast<std::size_t>(TFlexButtons::LabelOffset(1, b) + 1);

            TFBFbinData rec(b);
            ASSERT_NO_THROW(t.Keys->GetButton("102", b, rec));
            EXPECT_EQ(rec.FuncCode, recordThere ? 48 : 0);
            EXPECT_EQ(rec.BtnLabel, labelThere ? "L" + std::to_string(b) : "");

            // Storing needs the whole slot in every block the key lives in.
            const bool needs0 = b <= 36, needs1 = b > 36, needs2 = b <= 48;
            const bool needsCut = (size.Block == 0 && needs0) || (size.Block == 1 && needs1) || (size.Block == 2 && needs2);
            TFBFbinData changed(b);
            changed.FuncCode = 66;
            if (needsCut) {
                EXPECT_THROW(t.Keys->SetButton("102", b, changed), std::runtime_error);
                EXPECT_EQ(t.Keys->Blocks, before);
            } else {
                EXPECT_NO_THROW(t.Keys->SetButton("102", b, changed));
                EXPECT_EQ(t.Key("102", b).FuncCode, 66);
            }
        }
    }
}

// ---- a number the direct form cannot hold

// Plan "8" with three more digits, and "812" with one; extension 8123 at
// record 2, which the PBX stored under "812". Every number 8xxx splits by "8"
// (the first entry that fits), whose direct form holds two trailing digits.
class KeysLongNumbers : public ::testing::Test {
protected:
    KeysTables T{4, {"101", "102", "103"}};
    void SetUp() override {
        T.SetPlan(2, "8", 3);
        T.SetPlan(3, "812", 1);
        T.Ext->Blocks[0].replace(2 * 80, 4, Hex("00 33 FF 02"));
        std::string number;
        ASSERT_EQ(T.Ext->GetExtNumber(*T.Flex, 2, number), erDone);
        ASSERT_EQ(number, "8123");
        // Key 5 of 101: a DSS key the PBX stored as a reference to record 2.
        ByteString& block = T.Keys->Blocks[0];
        block.replace(4 * 16, 16, Hex("11 00 00 00 11 00 00 02 FF FF FF FF 0A 0B 0C 0D"));
    }
    ByteString Record(int slot, int b) const {
        return T.Keys->Blocks[0].substr(static_cast<std::size_t>(TFlexButtons::RecordOffset(slot, b)), 16);
    }
};

TEST_F(KeysLongNumbers, AReferenceKeyIsWrittenBackAndCopiedAsItIs) {
    TFBFbinData rec = T.Key("101", 5);
    EXPECT_EQ(rec.Ext1, "8123");
    const ByteString source = Record(0, 5);
    ASSERT_NO_THROW(T.Keys->SetButton("101", 5, rec));
    EXPECT_EQ(Record(0, 5), source);
    ASSERT_NO_THROW(CopyButtons(T.Registry, "101", "102"));
    EXPECT_EQ(Record(1, 5).substr(0, 12), source.substr(0, 12));
}

TEST_F(KeysLongNumbers, ANewKeyToSuchAnExtensionIsStoredAsAReference) {
    TFlexBtn_VTRitem item(7, T.Registry);
    item.Load("102", *T.Keys);
    item.SetFunctionName("DSS");
    ASSERT_TRUE(item.SetTypedParam(0, "8123"));
    ASSERT_TRUE(item.IsValid());
    item.Save("102", *T.Keys);
    EXPECT_EQ(Record(1, 7).substr(0, 8), Hex("11 00 00 00 11 00 00 02"));
    // A number that is neither held by the plan's direct form nor an extension.
    TFlexBtn_VTRitem other(8, T.Registry);
    other.Load("102", *T.Keys);
    other.SetFunctionName("DSS");
    other.SetTypedParam(0, "8999");
    EXPECT_FALSE(other.IsValid());
    TFBFbinData rec(8);
    rec.FuncCode = 17;
    rec.Ext1 = "8999";
    const std::vector<ByteString> before = T.Keys->Blocks;
    try {
        T.Keys->SetButton("102", 8, rec);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("SetFlexFunc:Ext1=8999"), std::string::npos) << e.what();
    }
    EXPECT_EQ(T.Keys->Blocks, before);
}

TEST_F(KeysLongNumbers, AWorkbookRoundTripKeepsTheKey) {
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("101");
    WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
    TFlexBtn_VTRitem item(5, T.Registry);
    item.Load("101", *T.Keys);
    item.WriteToSheet(sheet, 1);
    sheet.WriteText(1, 5, "Boss");  // the label changes, the number does not
    const ByteString source = Record(0, 5);
    std::vector<std::string> errors;
    LoadFlexButtonsWorkbook(T.Registry, book, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Record(0, 5), source);
    EXPECT_EQ(T.Key("101", 5).BtnLabel, "Boss");
}

// ---- group keys

TEST(KeysGroups, TheGroupIsTheNumberAfterTheLastSpaceModulo100) {
    for (const char* entry22 : {"", "6"}) {
        SCOPED_TRACE(std::string("entry 22 '") + entry22 + "'");
        KeysTables t(4, {"101", "102"});
        t.SetPlan(22, entry22, 2);
        t.SetPlan(3, "6", 2);  // 6xx and 7xx are numbers of the plan either way
        t.SetPlan(4, "7", 2);
        struct Case {
            const char* Text;
            bool Valid;
        } cases[] = {{"Group 601", true}, {"Group 664", true}, {"Group 665", false}, {"Group 600", false},
                     {"Group 701", true}, {"Group 6x1", false}, {"601", false},       {"Group 5601", false}};
        for (const char* function : {"ICD Group", "Call log", "Hurry-up", "Group FWD (both)"}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(function) + " '" + c.Text + "'");
                TFlexBtn_VTRitem item(3, t.Registry);
                item.Load("101", *t.Keys);
                ASSERT_NO_THROW(item.SetFunctionName(function));
                ASSERT_NO_THROW(item.SetParam(0, c.Text));
                const bool asNumber = std::string(function) != "Group FWD (both)";
                // "Group 5601" is group 1 by its last two digits, but as a number
                // no plan entry takes it: a key holding it could not be stored.
                const bool valid = c.Valid || (!asNumber && std::string(c.Text) == "Group 5601");
                EXPECT_EQ(item.Params.GetFlag(0), valid);
                if (item.IsValid()) {
                    EXPECT_NO_THROW(item.Save("101", *t.Keys));
                }
            }
        }
        // Such keys saved to a workbook load back without an error line.
        TWorkbook book;
        TWorksheet& sheet = book.AddSheet("101");
        WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
        int row = 1;
        for (const char* function : {"ICD Group", "Call log", "Hurry-up"}) {
            TFlexBtn_VTRitem item(row, t.Registry);
            item.Load("101", *t.Keys);
            item.SetFunctionName(function);
            item.SetParam(0, "Group 701");
            ASSERT_TRUE(item.IsValid());
            item.Save("101", *t.Keys);
            item.Load("101", *t.Keys);
            item.WriteToSheet(sheet, static_cast<uint32_t>(row));
            sheet.WriteText(static_cast<uint32_t>(row++), 5, "edited");  // so the row is applied again
        }
        std::vector<std::string> errors;
        ASSERT_NO_THROW(LoadFlexButtonsWorkbook(t.Registry, book, errors));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// ---- parameters typed by a person

TEST(KeysTyped, VariantsAreStoredAsTheGridsChoice) {
    struct Case {
        const char* Function;
        int Param;
        const char* Typed;
        const char* Stored;  // nullptr: not taken
        bool Valid;
    } cases[] = {
        {"Loop CO", 0, "Ring tone 05", "Ring tone 05", true},
        {"Loop CO", 0, "Ring tone 5", "Ring tone 05", true},
        {"Loop CO", 0, "ring tone 05", "Ring tone 05", true},
        {"Loop CO", 0, "Ring tone 7", "Ring tone 07", true},
        {"Loop CO", 0, "  Ring tone  7 ", "Ring tone 07", true},
        {"Loop CO", 0, "Ring tone 31", "Ring tone 31", false},  // parsed, then flagged
        {"Loop CO", 0, "Ring tone", nullptr, true},               // no number
        {"Loop CO", 0, "loud", nullptr, true},
        {"Single CO", 0, "co 3", "CO 3", true},
        {"Single CO", 0, "CO 03", "CO 3", true},
        {"Single CO", 0, "CO 129", "CO 129", false},
        {"Single CO", 1, "ring tone 2", "Ring tone 02", true},
        {"Group CO", 0, "group 5", "Group 5", true},
        {"Group FWD (both)", 0, "group 605", "Group 605", true},
        {"ICD Group", 0, "group 601", "Group 601", true},
        {"ICD Group", 0, "601", "Group 601", true},
        {"Call park", 0, "Specific", "Specific", true},
        {"Call park", 0, "specific", nullptr, true},  // an option list takes its own texts only
        {"Call park", 0, "B 1", nullptr, true},       // a locked key's raw value
        {"Log-in/Log-out", 0, "B 5", nullptr, true},
        {"SDN", 0, "No rings", "No rings", true},
        {"SDN", 0, "9 ring", nullptr, true},
        {"TRS Level Change", 0, "trs 3", "TRS 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Function) + " '" + c.Typed + "'");
        KeysTables t(4, {"101", "102"});
        TFlexBtn_VTRitem item(2, t.Registry);
        item.Load("101", *t.Keys);
        item.SetFunctionName(c.Function);
        const std::string before = item.GetParam(c.Param);
        const bool taken = item.SetTypedParam(c.Param, c.Typed);
        EXPECT_EQ(taken, c.Stored != nullptr);
        EXPECT_EQ(item.GetParam(c.Param), c.Stored ? std::string(c.Stored) : before);
        if (c.Stored) {
            EXPECT_EQ(item.Params.GetFlag(c.Param), c.Valid);
        }
    }
}

TEST(KeysTyped, AWorkbookOfTypedRowsStoresTheChoicesAndNamesTheRest) {
    KeysTables t(4, {"101", "102"});
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("101");
    WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
    auto row = [&sheet](uint32_t r, std::vector<std::string> cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) sheet.WriteText(r, static_cast<uint32_t>(c), cells[c]);
    };
    row(1, {"1", "Loop CO", "ring tone 7"});
    row(2, {"2", "Single CO", "co 12", "Ring tone 5"});
    row(3, {"3", "Call park", "Sometimes"});
    row(4, {"4", "Loop CO", "loud"});
    std::vector<std::string> errors;
    LoadFlexButtonsWorkbook(t.Registry, book, errors);
    EXPECT_EQ(errors, (std::vector<std::string>{"101, btn 3, wrong parameters", "101, btn 4, wrong parameters"}));
    TFlexBtn_VTRitem one(1, t.Registry), two(2, t.Registry);
    one.Load("101", *t.Keys);
    two.Load("101", *t.Keys);
    EXPECT_EQ(one.GetParam(0), "Ring tone 07");
    EXPECT_EQ(two.GetParam(0), "CO 12");
    EXPECT_EQ(two.GetParam(1), "Ring tone 05");
}

// ---- what a workbook load did

TEST(KeysWorkbookReport, CountsAppliedUnchangedSkippedAndRefusedRows) {
    KeysTables t(4, {"101", "102"});
    TWorkbook book;
    TWorksheet& sheet = book.AddSheet("101");
    WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
    // Sheet row r holds key b as the key shows now.
    auto shown = [&t, &sheet](uint32_t r, int b) {
        TFlexBtn_VTRitem item(b, t.Registry);
        item.Load("101", *t.Keys);
        item.WriteToSheet(sheet, r);
    };
    auto row = [&sheet](uint32_t r, std::vector<std::string> cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) sheet.WriteText(r, static_cast<uint32_t>(c), cells[c]);
    };
    shown(1, 1);                                      // unchanged
    row(2, {"2", "Conference", "", "", "", "Meet"});  // applied
    row(3, {"85", "Conference"});                     // skipped: model 4 has keys 1..84
    row(4, {"x", "Conference"});                      // skipped: no key number
    row(5, {"3", "No such function"});                // refused
    row(6, {"4", "Call park", "Sometimes"});          // refused
    shown(8, 5);                                      // unchanged, after a row without cells
    book.AddSheet("999").WriteText(0, 0, "Btn");      // refused: no such extension
    std::vector<std::string> errors;
    TImportReport report;
    LoadFlexButtonsWorkbook(t.Registry, book, errors, &report);
    EXPECT_EQ(report.Applied, 1);
    EXPECT_EQ(report.Unchanged, 2);
    EXPECT_EQ(report.Skipped, 2);
    EXPECT_EQ(report.SkippedNamed, (std::vector<std::string>{"sheet 101 row 4 (Btn '85')", "sheet 101 row 5 (Btn 'x')"}));
    EXPECT_EQ(report.Refused, (std::vector<std::string>{"101, btn 3, unknown function 'No such function'",
                                                       "101, btn 4, wrong parameters", "Wrong extension number: 999"}));
    // The error lines name every problem row, as before.
    EXPECT_EQ(errors.size(), 5u);
    EXPECT_EQ(t.Key("101", 2).BtnLabel, "Meet");
}

}  // namespace
