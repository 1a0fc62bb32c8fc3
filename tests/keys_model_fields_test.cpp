// What a model's keys table cannot store cannot be edited: labels on the
// models without them (and on keys 49..84) are read-only with their reason,
// refused by workbook loads, never counted; a label the code page cannot
// hold is refused as typed; a DSS key to a number no extension has is
// tinted however it arrived, judged by the numbers the tables hold now; the
// keys a send reports are those the PBX is known to hold.
#include <gtest/gtest.h>

#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/extension_numbers_now.h"
#include "flexbuttons/flexbuttons_workbook.h"
#include "flexbuttons/key_changes.h"
#include "flexbuttons/keys_rows.h"
#include "flexbuttons/keys_send_line.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "support/keys_tables.h"
#include "tables/ansi_codepage.h"
#include "workbook/kxtda_consts.h"
#include "workbook/workbook.h"

namespace pbx {
namespace {

constexpr int DssCode = 17;

// A keys workbook of one sheet: rows of {Btn, Function, Param1..3, Label}.
void KeysBook(TWorkbook& book, const std::string& ext, const std::vector<std::vector<std::string>>& rows) {
    TWorksheet& sheet = book.AddSheet(ext);
    WriteHeaderRow(sheet, FlexButtonsSheetHeader, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        sheet.WriteNumber(static_cast<uint32_t>(r + 1), 0, std::stoi(rows[r][0]));
        for (std::size_t c = 1; c < rows[r].size(); ++c)
            sheet.WriteText(static_cast<uint32_t>(r + 1), static_cast<uint32_t>(c), rows[r][c]);
    }
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

TEST(KeysLabels, HeldOnlyForKeysOneToFortyEightOnTheModelsThatStoreThem) {
    struct Case {
        int Model, Key;
        bool Held;
        const char* Reason;
    } cases[] = {
        {0, 1, false, "key 1 has no label on this PBX (this model stores no key labels)"},
        {1, 36, false, "key 36 has no label on this PBX (this model stores no key labels)"},
        {4, 1, true, ""},
        {4, 48, true, ""},
        {4, 49, false, "key 49 has no label on this PBX (labels are held for keys 1 to 48)"},
    };
    for (const Case& c : cases) {
        test::KeysTables t(c.Model);
        EXPECT_EQ(TFlexButtons::ModelHoldsLabel(c.Model, c.Key), c.Held) << c.Model << "/" << c.Key;
        EXPECT_EQ(t.Keys->HoldsLabel(c.Key), c.Held) << c.Model << "/" << c.Key;
        EXPECT_EQ(t.Keys->NoLabelReason(c.Key), c.Reason) << c.Model << "/" << c.Key;
    }
    // Model 4 whose label block was not read: no label anywhere, said so.
    test::KeysTables unread(4);
    unread.Keys->Blocks[2].clear();
    EXPECT_FALSE(unread.Keys->HoldsLabel(1));
    EXPECT_EQ(unread.Keys->NoLabelReason(1), "key 1 has no label on this PBX (the labels were not read from the PBX)");
}

TEST(KeysLabels, ReadOnlyAndNeverCountedWhereThePbxKeepsNone) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        test::KeysTables t(model);
        TKeysRows rows(t.Registry);
        rows.SetExtension("101");
        ASSERT_TRUE(rows.SetText(0, TKeysRows::colType, "DSS"));
        EXPECT_FALSE(rows.FieldHeld(0, TKeysRows::colLabel));
        EXPECT_FALSE(rows.Editable(0, TKeysRows::colLabel));
        EXPECT_EQ(rows.EditKind(0, TKeysRows::colLabel), 0);
        EXPECT_EQ(rows.ReadOnlyReason(0, TKeysRows::colLabel),
                  "Key 1 has no label on this PBX (this model stores no key labels): the label cannot be edited.");
        const int unsent = rows.UnsentKeys();
        EXPECT_FALSE(rows.SetText(0, TKeysRows::colLabel, "Boss"));
        EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "");
        EXPECT_EQ(rows.UnsentKeys(), unsent);
        // The other cells are as editable as ever.
        EXPECT_TRUE(rows.Editable(0, TKeysRows::colParam1));
        EXPECT_EQ(rows.ReadOnlyReason(0, TKeysRows::colParam1), "");
    }
    // Model 4: labels as before on keys 1..48, none on 49..84.
    test::KeysTables t(4);
    TKeysRows rows(t.Registry);
    rows.SetExtension("101");
    EXPECT_TRUE(rows.FieldHeld(47, TKeysRows::colLabel));
    ASSERT_TRUE(rows.SetText(47, TKeysRows::colLabel, "Boss"));
    EXPECT_EQ(t.Keys->GetBlock(2).substr(TFlexButtons::LabelOffset(0, 48), 5), test::CountedField("Boss", 16).substr(0, 5));
    EXPECT_EQ(rows.UnsentKeys(), 1);
    EXPECT_FALSE(rows.Editable(48, TKeysRows::colLabel));
    EXPECT_NE(rows.ReadOnlyReason(48, TKeysRows::colLabel).find("labels are held for keys 1 to 48"), std::string::npos);
}

TEST(KeysLabels, ACharacterTheCodePageLacksIsRefusedAsTypedWithItsReason) {
    test::KeysTables t(4);
    TKeysRows rows(t.Registry);
    rows.SetExtension("101");
    const std::vector<ByteString> before = t.Keys->WorkingBlocks();
    try {
        rows.SetText(2, TKeysRows::colLabel, "\xC5\x81ukasz");  // "Łukasz"
        ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The label of key 3 cannot be stored: " + CodePageRefusal("\xC5\x81") +
                                             ". Write it without that character.");
    }
    EXPECT_EQ(t.Keys->WorkingBlocks(), before);
    EXPECT_EQ(rows.Text(2, TKeysRows::colLabel), "");
    EXPECT_FALSE(rows.Edits().CanUndo());
    // A character it holds goes in, as its one byte.
    ASSERT_TRUE(rows.SetText(2, TKeysRows::colLabel, "J\xC3\xB6rg"));  // "Jörg"
    EXPECT_EQ(rows.Text(2, TKeysRows::colLabel), "J\xC3\xB6rg");
}

TEST(KeysLabels, AWorkbookLoadRefusesEachLabelNamingItsCellAndLoadsTheRest) {
    test::KeysTables t(1);
    TWorkbook book;
    KeysBook(book, "101",
             {{"1", "DSS", "102", "", "", "Boss"}, {"2", "DSS", "103", "", "", ""}, {"3", "* Unknown function *", "", "", "", "Desk"}});
    std::vector<std::string> errors;
    TImportReport report;
    LoadFlexButtonsWorkbook(t.Registry, book, errors, &report);
    EXPECT_TRUE(Has(errors, "101, btn 1, label 'Boss' refused: key 1 has no label on this PBX (this model stores no "
                            "key labels) (sheet 101, cell F2)"));
    EXPECT_TRUE(Has(errors, "101, btn 3, label 'Desk' refused: key 3 has no label on this PBX (this model stores no "
                            "key labels) (sheet 101, cell F4)"));
    // The keys themselves are loaded; no label reached the table.
    EXPECT_EQ(t.Key("101", 1).FuncCode, DssCode);
    EXPECT_EQ(t.Key("101", 1).Ext1, "102");
    EXPECT_EQ(t.Key("101", 2).Ext1, "103");
    EXPECT_EQ(report.Applied, 2);
    EXPECT_EQ(report.Refused.size(), 3u);  // two labels and the unknown function
    EXPECT_EQ(t.Keys->WorkingBlocks().size(), 3u);
    EXPECT_TRUE(t.Keys->WorkingBlocks()[2].empty());
    // The same workbook on a model with labels stores them.
    test::KeysTables labelled(4);
    errors.clear();
    LoadFlexButtonsWorkbook(labelled.Registry, book, errors);
    EXPECT_EQ(labelled.Key("101", 1).BtnLabel, "Boss");
    for (const std::string& line : errors) EXPECT_EQ(line.find("label 'Boss'"), std::string::npos) << line;
}

TEST(KeysLabels, ACopyBetweenExtensionsOfAModelWithoutLabelsCarriesNone) {
    test::KeysTables t(1);
    TFBFbinData rec = t.Key("101", 1);
    rec.FuncCode = DssCode;
    rec.Ext1 = "102";
    rec.BtnLabel = "Boss";  // what a caller might hand over; the PBX keeps none
    t.Keys->SetButton("101", 1, rec);
    CopyButtons(t.Registry, "101", "103");
    EXPECT_EQ(t.Key("103", 1).Ext1, "102");
    EXPECT_EQ(t.Key("103", 1).BtnLabel, "");
    TKeysRows rows(t.Registry);
    rows.SetExtension("103");
    EXPECT_EQ(rows.Text(0, TKeysRows::colLabel), "");
}

// A DSS key to a number the plan dials but no extension has ("199"): taken,
// and tinted with the reason however it came; one to an extension is not.
class KeysToNowhere : public ::testing::Test {
protected:
    test::KeysTables T{1};
    TKeysRows Rows{T.Registry};
    void SetUp() override { Rows.SetExtension("101"); }
    std::string Warning(int row) const { return Rows.CellWarning(row, TKeysRows::colParam1); }
    static constexpr const char* Reason = "199 is no extension of this PBX. It is kept: it may be meant for a networked PBX.";
};

TEST_F(KeysToNowhere, TypedLoadedAndCopiedKeysAreTintedWithTheReason) {
    // Typed.
    ASSERT_TRUE(Rows.SetText(0, TKeysRows::colType, "DSS"));
    ASSERT_TRUE(Rows.SetText(0, TKeysRows::colParam1, "199"));
    EXPECT_TRUE(Rows.CellValid(0, TKeysRows::colParam1));
    EXPECT_EQ(Warning(0), Reason);
    EXPECT_EQ(Rows.CellProblem(0, TKeysRows::colParam1), "");
    // A number the plan does not dial cannot be stored at all: red, and said why.
    ASSERT_TRUE(Rows.SetText(5, TKeysRows::colType, "DSS"));
    ASSERT_TRUE(Rows.SetText(5, TKeysRows::colParam1, "999"));
    EXPECT_FALSE(Rows.CellValid(5, TKeysRows::colParam1));
    EXPECT_EQ(Rows.CellProblem(5, TKeysRows::colParam1),
              "999 is no extension of this PBX, and its numbering plan does not dial it: the key cannot store it. Give "
              "an extension's number.");
    ASSERT_TRUE(Rows.SetText(5, TKeysRows::colParam1, "1x"));
    EXPECT_EQ(Rows.CellProblem(5, TKeysRows::colParam1), "This text is not valid for the key's function");
    ASSERT_TRUE(Rows.SetText(5, TKeysRows::colParam1, "102"));
    // Loaded from a workbook.
    std::vector<std::string> errors;
    TWorkbook book;
    KeysBook(book, "101", {{"2", "DSS", "199", "", "", ""}, {"3", "DSS", "102", "", "", ""}});
    LoadFlexButtonsWorkbook(T.Registry, book, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    Rows.Reload();
    EXPECT_EQ(Warning(1), Reason);
    EXPECT_EQ(Warning(2), "");
    // Copied to another extension.
    Rows.SetExtension("104");
    Rows.CopyFrom("101");
    EXPECT_EQ(Warning(0), Reason);
    EXPECT_EQ(Warning(1), Reason);
    EXPECT_EQ(Warning(2), "");
}

TEST_F(KeysToNowhere, TheNumbersAreThoseTheTablesHoldAtTheCheck) {
    ASSERT_TRUE(Rows.SetText(0, TKeysRows::colType, "DSS"));
    ASSERT_TRUE(Rows.SetText(0, TKeysRows::colParam1, "104"));
    EXPECT_EQ(Warning(0), "");
    // Extension 104 becomes 199 after the view opened: the key to 104 names nobody now, the one to 199 is fine.
    ASSERT_EQ(T.Ext->SetExtNumber(*T.Flex, 3, "199"), erDone);
    EXPECT_EQ(Warning(0), "104 is no extension of this PBX. It is kept: it may be meant for a networked PBX.");
    ASSERT_TRUE(Rows.SetText(1, TKeysRows::colType, "DSS"));
    ASSERT_TRUE(Rows.SetText(1, TKeysRows::colParam1, "199"));
    EXPECT_EQ(Warning(1), "");
    // The numbers are decoded again only when the tables changed.
    TExtensionNumbersNow now;
    const std::vector<std::string>* first = &now.Get(T.Registry);
    EXPECT_EQ(*first, (std::vector<std::string>{"101", "102", "103", "199"}));
    EXPECT_EQ(&now.Get(T.Registry), first);
    ASSERT_EQ(T.Ext->SetExtNumber(*T.Flex, 3, "104"), erDone);
    EXPECT_EQ(now.Get(T.Registry), (std::vector<std::string>{"101", "102", "103", "104"}));
}

TEST(KeysSent, TheKeysCountedAreThoseThatDifferOnThePbxAfterTheSend) {
    test::KeysTables t(4);
    const TKeysState before{t.Keys->Blocks, t.Dial->Blocks[0]};
    TFBFbinData rec = t.Key("102", 2);
    rec.FuncCode = DssCode;
    rec.Ext1 = "101";
    t.Keys->SetButton("102", 2, rec);
    t.Dial->SetDialString(3, "123");  // no key dials from it: no key changed by it
    TKeysState after{t.Keys->Blocks, t.Dial->Blocks[0]};
    EXPECT_EQ(ChangedKeysBetween(before, after, 84), (TKeySet{{1, 2}}));
    EXPECT_TRUE(ChangedKeysBetween(before, before, 84).empty());
    // A label alone is a change where the PBX keeps it.
    rec.BtnLabel = "Desk";
    t.Keys->SetButton("102", 2, rec);
    after = {t.Keys->Blocks, t.Dial->Blocks[0]};
    EXPECT_EQ(ChangedKeysBetween(before, after, 84).size(), 1u);
}

TEST(KeysSent, TheLineSaysWhatThePbxIsKnownToHold) {
    struct Case {
        TSendState State;
        int Stored;
        std::string Failure, Line;
    } cases[] = {
        {TSendState::AllStored, 1, "", "Flex buttons: 1 changed key sent to the PBX at 14:02."},
        {TSendState::AllStored, 0, "", "Flex buttons: sent to the PBX at 14:02."},
        {TSendState::NothingStored, 0, "no reply within 8000 ms",
         "Flex buttons: not sent at 14:02: the PBX did not take the data (no reply within 8000 ms). Your edits are kept: "
         "send again when the PBX answers."},
        {TSendState::Partly, 2, "Flex buttons: partly stored: x.",
         "Flex buttons: partly sent at 14:02: 2 changed keys stored, the others not (Flex buttons: partly stored: x). "
         "The edits not stored are kept: send again when the PBX answers."},
        {TSendState::Unknown, 0, "Flex buttons: what the PBX holds is unknown: y.",
         "Flex buttons: outcome unknown after the send at 14:02 (Flex buttons: what the PBX holds is unknown: y). Your "
         "edits are kept as unsent until the PBX is known to hold them."},
    };
    for (const Case& c : cases) {
        const std::string line = KeysSendLine(c.State, c.Stored, "Flex buttons", c.Failure, "14:02");
        EXPECT_EQ(line, c.Line);
        if (c.State == TSendState::Unknown) {
            EXPECT_EQ(line.find("not sent"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace pbx
