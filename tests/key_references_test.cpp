// The keys that name extensions: found by number, pointed at a new number
// (one undo step with the number in the view), tinted when they name no
// extension of this PBX, and the "Where used" list with speed dials and NDSS keys.
#include <gtest/gtest.h>

#include "flexbuttons/key_references.h"
#include "flexbuttons/keys_rows.h"
#include "support/keys_tables.h"
#include "tables/held_blocks.h"
#include "views/block_patches.h"
#include "views/edit_history.h"
#include "views/where_used.h"

namespace pbx {
namespace {

class KeyReferences : public ::testing::Test {
protected:
    test::KeysTables T{4};
    void Dss(const std::string& ext, int b, const std::string& target, int code = 17) {
        TFBFbinData rec(b);
        rec.FuncCode = code;
        (code == 8 ? rec.Ext2 : rec.Ext1) = target;
        T.Keys->SetButton(ext, b, rec);
    }
    std::vector<std::string> Texts(const std::vector<TKeyReference>& keys) {
        std::vector<std::string> out;
        for (const TKeyReference& k : keys) out.push_back(KeyReferenceText(k));
        return out;
    }
};

TEST_F(KeyReferences, FindsTheKeysThatNameANumberByFunction) {
    Dss("101", 3, "104");
    Dss("102", 40, "104");
    Dss("102", 7, "104", 128);  // Message waiting
    Dss("103", 2, "104", 8);    // SDN: its second number
    Dss("103", 9, "103");
    Dss("101", 5, "104", 160);  // Call log names a group, not an extension
    EXPECT_EQ(Texts(KeysNamingNumber(T.Registry, "104")),
              (std::vector<std::string>{"key 3 of 101 (DSS)", "key 7 of 102 (Message waiting)", "key 40 of 102 (DSS)",
                                        "key 2 of 103 (SDN)"}));
    EXPECT_TRUE(KeysNamingNumber(T.Registry, "").empty());
    EXPECT_TRUE(KeysNamingNumber(T.Registry, "199").empty());
}

TEST_F(KeyReferences, PointingAtTheNewNumberIsOneStepThatUndoesWhole) {
    T.SetPlan(2, "79", 2);
    Dss("101", 3, "104");
    Dss("102", 4, "104");
    Dss("102", 40, "104");
    T.Keys->BeginEdit();
    const std::vector<TPbxBaseData*> tables{T.Keys.get()};
    const auto before = WorkingCopiesOf(tables);
    const auto keys = KeysNamingNumber(T.Registry, "104");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(PointKeysAt(T.Registry, keys, "7900", 3), 3);
    EXPECT_TRUE(KeysNamingNumber(T.Registry, "104").empty());
    EXPECT_EQ(Texts(KeysNamingNumber(T.Registry, "7900")),
              (std::vector<std::string>{"key 3 of 101 (DSS)", "key 4 of 102 (DSS)", "key 40 of 102 (DSS)"}));
    // Joined to the step before it (the new number), one undo takes both back.
    TEditHistory history;
    struct TMark : TEditCommand {
        int& Done;
        explicit TMark(int& done) : Done(done) {}
        std::string Name() const override { return "edit Extension"; }
        void Undo() override { --Done; }
        void Redo() override { ++Done; }
    };
    int numberSet = 1;
    history.Push(std::make_unique<TMark>(numberSet));
    ASSERT_TRUE(history.JoinLast(std::make_unique<TBlocksCommand>(tables, "renumber keys",
                                                                  DiffBlocks(before, WorkingCopiesOf(tables)))));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(numberSet, 0);
    EXPECT_EQ(WorkingCopiesOf(tables), before);
    EXPECT_FALSE(history.CanUndo());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(numberSet, 1);
    EXPECT_EQ(KeysNamingNumber(T.Registry, "7900").size(), 3u);
    // Nothing to join to after an undo.
    history.Undo();
    EXPECT_FALSE(history.JoinLast(std::make_unique<TMark>(numberSet)));
}

// An SDN key names the extension by its record: renumbering the extension
// changes nothing in the key, so it is neither offered nor sent, and every
// text of the renumbering says that it follows by itself.
TEST_F(KeyReferences, AKeyThatNamesTheRecordFollowsTheNewNumberByItself) {
    T.SetPlan(2, "79", 2);
    Dss("101", 3, "104");
    Dss("102", 40, "104");
    Dss("103", 2, "104", 8);  // SDN: a reference to record 3
    const int record = 3;
    const auto named = KeysNamingNumber(T.Registry, "104");
    ASSERT_EQ(named.size(), 3u);
    const auto following = KeysFollowingRecord(T.Registry, record);
    EXPECT_EQ(Texts(following), (std::vector<std::string>{"key 2 of 103 (SDN)"}));
    EXPECT_TRUE(KeysFollowingRecord(T.Registry, 2).empty());
    const auto keys = KeysNotFollowing(named, following);
    EXPECT_EQ(Texts(keys), (std::vector<std::string>{"key 3 of 101 (DSS)", "key 40 of 102 (DSS)"}));

    const std::string question = RenumberQuestion("104", "7900", keys, following);
    EXPECT_EQ(question.rfind("2 keys point at 104, the extension's old number:\r  key 3 of 101 (DSS)\r  key 40 of 102 (DSS)\r\r", 0), 0u)
        << question;
    EXPECT_NE(question.find("1 SDN key follows extension 7900 by itself: it names the extension by its record"),
              std::string::npos)
        << question;
    EXPECT_EQ(question.find("key 2 of 103"), std::string::npos) << question;

    T.Keys->BeginEdit();
    const auto sdnRecord = [&] {
        return HeldBlock(*T.Keys, 0).substr(static_cast<size_t>(TFlexButtons::RecordOffset(2, 2)), TFlexButtons::RecSize);
    };
    const ByteString sdnBefore = sdnRecord();
    EXPECT_EQ(PointKeysAt(T.Registry, keys, "7900", record), 2);
    EXPECT_EQ(sdnRecord(), sdnBefore);
    // Once the record holds the new number, all three keys name it.
    ASSERT_EQ(T.Ext->SetExtNumber(*T.Flex, record, "7900"), erDone);
    EXPECT_EQ(KeysNamingNumber(T.Registry, "7900").size(), 3u);
    EXPECT_EQ(Texts(KeysFollowingRecord(T.Registry, record)), (std::vector<std::string>{"key 2 of 103 (SDN)"}));
    EXPECT_EQ(KeysFollowingRecord(T.Registry, record)[0].Number, "7900");
    // A key edited to name the record goes with the send: it is not said to follow.
    Dss("101", 9, "7900", 8);
    EXPECT_EQ(KeysNamingNumber(T.Registry, "7900").size(), 4u);
    EXPECT_EQ(Texts(KeysFollowingRecord(T.Registry, record)), (std::vector<std::string>{"key 2 of 103 (SDN)"}));
}

TEST(KeyReferenceTexts, WhatTheRenumberingSays) {
    auto key = [](const char* function) { return TKeyReference{0, "101", 1, function, 1, "650"}; };
    const std::vector<TKeyReference> sdn{key("SDN")}, twoSdn{key("SDN"), key("SDN")},
        mixed{key("SDN"), key("DSS"), key("SDN")};
    struct Case {
        const char* Name;
        std::string Text;
        std::string Expected;
    };
    const std::vector<Case> cases{
        {"one key", FollowingKeysText(sdn, "650"), "1 SDN key follows extension 650 by itself"},
        {"two of a kind", FollowingKeysText(twoSdn, "650"), "2 SDN keys follow extension 650 by themselves"},
        {"per function, in order", FollowingKeysText(mixed, "650"),
         "2 SDN keys and 1 DSS key follow extension 650 by themselves"},
        {"none", FollowingKeysText({}, "650"), ""},
        {"pointed and following", RenumberedText("600", "650", 4, true, sdn),
         "4 keys now point at 650; they go to the PBX with the extensions. 1 SDN key follows extension 650 by itself."},
        {"pointed, none following", RenumberedText("600", "650", 1, true, {}),
         "1 key now points at 650; it goes to the PBX with the extensions."},
        {"only following", RenumberedText("600", "650", 0, true, sdn), "1 SDN key follows extension 650 by itself."},
        {"left as they are", RenumberedText("600", "650", 0, false, sdn),
         "The keys that point at 600 were left as they are. 1 SDN key follows extension 650 by itself."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.Text, c.Expected) << c.Name;
}

TEST_F(KeyReferences, AKeyToANumberNoExtensionHasIsAWarningNotARefusal) {
    const std::vector<std::string> numbers = ExtensionNumbers(T.Registry);
    EXPECT_EQ(numbers, (std::vector<std::string>{"101", "102", "103", "104"}));
    EXPECT_EQ(UnknownExtensionWarning(numbers, "103"), "");
    EXPECT_EQ(UnknownExtensionWarning(numbers, "199"),
              "199 is no extension of this PBX. It is kept: it may be meant for a networked PBX.");
    EXPECT_EQ(UnknownExtensionWarning(numbers, ""), "");
    // In the keys view's rows: the DSS key's parameter, not its label nor a valid key's.
    Dss("101", 3, "199");
    Dss("101", 4, "102");
    TKeysRows rows(T.Registry);
    rows.SetExtension("101");
    EXPECT_TRUE(rows.CellValid(2, TKeysRows::colParam1));
    EXPECT_NE(rows.CellWarning(2, TKeysRows::colParam1).find("199 is no extension"), std::string::npos);
    EXPECT_EQ(rows.CellWarning(2, TKeysRows::colLabel), "");
    EXPECT_EQ(rows.CellWarning(3, TKeysRows::colParam1), "");
}

TEST_F(KeyReferences, EditedKeysAreCountedAgainstWhatThePbxHolds) {
    Dss("101", 3, "102");
    TKeysRows rows(T.Registry);
    rows.SetExtension("101");
    EXPECT_EQ(rows.UnsentKeys(), 0);
    EXPECT_FALSE(rows.CellEdited(2, TKeysRows::colParam1));
    ASSERT_TRUE(rows.SetText(2, TKeysRows::colParam1, "103"));
    EXPECT_TRUE(rows.CellEdited(2, TKeysRows::colParam1));
    EXPECT_EQ(rows.HeldText(2, TKeysRows::colParam1), "102");
    EXPECT_EQ(rows.UnsentKeys(), 1);
    // Another extension's key counts too, the shown one still.
    rows.Leave();
    rows.SetExtension("102");
    ASSERT_TRUE(rows.SetText(5, TKeysRows::colLabel, "Night"));
    EXPECT_EQ(rows.UnsentKeys(), 2);
    // Back to the text the PBX holds: nothing unsent, no mark.
    ASSERT_TRUE(rows.Undo());
    ASSERT_TRUE(rows.Undo());
    rows.SetExtension("101");
    EXPECT_FALSE(rows.CellEdited(2, TKeysRows::colParam1));
    EXPECT_EQ(rows.UnsentKeys(), 0);
}

}  // namespace
}  // namespace pbx
