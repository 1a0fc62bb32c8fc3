// The button row item: loading, editing through the formatters, saving.
#include <gtest/gtest.h>

#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "support/keys_tables.h"

using namespace pbx;
using pbx::test::KeysTables;

namespace {

// Drives single button row items against in-memory keys, dial string and extension tables. A test
// builds an item for a button number, usually fills it with Load, edits it through the item, calls
// Save, and then reads the tables directly. The fixture stores keys 1 to 5 of extension 101, each
// in a different condition, and the tests rely on those numbers. A function change reaches the
// dial string table at once, while the keys table changes only on Save, so the two are checked
// separately.
class KeysItem : public ::testing::Test {
protected:
    KeysItem() {
        T.Dial->SetDialString(3, "123");
        // The last two arguments become ParamB and ParamW. A one touch key keeps its dial string
        // slot in ParamW, so this key dials the "123" just put in slot 3.
        T.PutKey("101", 1, fcOneTouch, 0, 3);
        TFBFbinData rec(1);
        // The record is read back before the label is set, so the function code and slot stored by
        // PutKey survive the second write.
        T.Keys->GetButton("101", 1, rec);
        rec.BtnLabel = "Boss";
        T.Keys->SetButton("101", 1, rec);
        T.PutKey("101", 2, 255, 0, 0);                       // no catalogue entry
        T.PutKey("101", 3, 50, 1, 5);                        // call park with values it cannot show
        T.PutKey("101", 4, 3, 4, 2);                         // single CO 3, ring tone 05
        T.PutKey("101", 5, 17, 0, 0);                        // DSS, number below
        TFBFbinData dss(5);
        T.Keys->GetButton("101", 5, dss);
        dss.Ext1 = "102";
        T.Keys->SetButton("101", 5, dss);
    }

    // Reads the tables at the moment of the call, so calling it again after a Save shows what was
    // really stored.
    std::unique_ptr<TFlexBtn_VTRitem> Loaded(int b, const std::string& ext = "101") {
        auto item = std::make_unique<TFlexBtn_VTRitem>(b, T.Registry);
        item->Load(ext, *T.Keys);
        return item;
    }

    // Constructed before the fixture's constructor body runs, and anew for each test, so no edit
    // carries over.
    KeysTables T;
};

TEST_F(KeysItem, LoadShowsTheTexts) {
    auto item = Loaded(4);
    EXPECT_EQ(item->GetFunctionName(), "Single CO");
    // Both numbers are stored from zero: ParamW 2 shows as CO 3 and ParamB 4 as Ring tone 05.
    EXPECT_EQ(item->GetParam(0), "CO 3");
    EXPECT_EQ(item->GetParam(1), "Ring tone 05");
    EXPECT_EQ(item->GetParam(2), "");
    EXPECT_TRUE(item->IsValid());
    EXPECT_FALSE(item->IsLocked());

    auto touch = Loaded(1);
    EXPECT_EQ(touch->GetFunctionName(), "One touch");
    EXPECT_EQ(touch->GetParam(0), "123");
    EXPECT_EQ(touch->GetLabel(), "Boss");

    // An unstored key is not an unknown one: it has a function name of its own, and is valid and
    // unlocked.
    auto empty = Loaded(6);
    EXPECT_EQ(empty->GetFunctionName(), "Not stored");
    EXPECT_FALSE(empty->IsLocked());
    EXPECT_TRUE(empty->IsValid());
}

TEST_F(KeysItem, UnknownFunctionIsLockedAndNeverWritten) {
    auto item = Loaded(2);
    EXPECT_TRUE(item->IsLocked());
    EXPECT_EQ(item->Formatter, nullptr);
    EXPECT_EQ(item->GetFunctionName(), "* Unknown function *");
    item->SetParam(0, "anything");
    EXPECT_EQ(item->GetParam(0), "");
    item->SetLabel("Changed");
    EXPECT_EQ(item->GetLabel(), "Changed");
    // Block 2 holds the labels. Comparing all of it shows that "Changed" stayed in the item.
    ByteString before = T.Keys->GetBlock(2);
    item->Save("101", *T.Keys);
    EXPECT_EQ(T.Keys->GetBlock(2), before);
    EXPECT_EQ(T.Key("101", 2).FuncCode, 255);
}

TEST_F(KeysItem, LockedByTheFormatterIgnoresParametersButTakesTheLabel) {
    auto item = Loaded(3);
    EXPECT_TRUE(item->IsLocked());
    EXPECT_EQ(item->GetFunctionName(), "Call park");
    // The function is known, but its values do not fit together: ParamB 1 means Automatic, which
    // is saved with ParamW 65535, not 5. The raw values are shown instead of texts.
    EXPECT_EQ(item->GetParam(0), "B 1");
    EXPECT_EQ(item->GetParam(1), "W 5");
    item->SetParam(0, "Automatic");
    EXPECT_EQ(item->GetParam(0), "B 1");
    EXPECT_EQ(item->GetParam(1), "W 5");
    item->SetLabel("Park");
    EXPECT_EQ(item->GetLabel(), "Park");
    item->Save("101", *T.Keys);
    TFBFbinData rec = T.Key("101", 3);
    EXPECT_EQ(rec.ParamB, 1);
    EXPECT_EQ(rec.ParamW, 5);
    // Save passes over a locked item entirely, so even the label the item accepted is not written.
    EXPECT_EQ(rec.BtnLabel, "");
}

TEST_F(KeysItem, ChangingTheFunctionReleasesTheSlotAtOnceAndRebuildsTheTexts) {
    auto item = Loaded(1);
    item->SetFunctionName("Call park");
    EXPECT_EQ(T.Dial->GetDialString(3), "");  // before any Save
    EXPECT_EQ(item->GetParam(0), "Automatic");
    EXPECT_EQ(item->GetParam(1), "");
    EXPECT_EQ(item->GetParam(2), "");
    EXPECT_EQ(item->GetLabel(), "Boss");
    EXPECT_TRUE(item->IsValid());
    // Edit kinds count columns from the function at 0, so column 2 is GetParam(1). It is closed
    // while call park is Automatic.
    EXPECT_EQ(item->GetEditKind(2), 0);

    item->SetFunctionName("SDN");
    EXPECT_EQ(item->GetParam(0), "Immediate");
    EXPECT_EQ(item->GetParam(1), "");
    EXPECT_EQ(item->GetParam(2), "Ring tone 01");
    EXPECT_EQ(item->GetLabel(), "Boss");
    EXPECT_FALSE(item->IsValid());  // the extension is still to be given

    // Nothing reached the keys table.
    EXPECT_EQ(T.Key("101", 1).FuncCode, fcOneTouch);
}

TEST_F(KeysItem, SameNameChangesNothing) {
    auto item = Loaded(1);
    // The typed text stays in the item until Save. Choosing the current function again must not
    // run a full change, which would release slot 3 and replace T999.
    item->SetParam(0, "T999");
    item->SetFunctionName("One touch");
    EXPECT_EQ(item->GetParam(0), "T999");
    EXPECT_EQ(item->BinData.ParamW, 3);
    EXPECT_EQ(T.Dial->GetDialString(3), "123");
    EXPECT_EQ(T.UsedDialSlots(), std::vector<int>{3});
}

TEST_F(KeysItem, NameOutsideTheCatalogueLocks) {
    auto item = Loaded(1);
    item->SetFunctionName("Teleport");
    EXPECT_TRUE(item->IsLocked());
    EXPECT_EQ(item->Formatter, nullptr);
    EXPECT_EQ(item->GetFunctionName(), "* Unknown function *");
    EXPECT_EQ(item->GetParam(0), "");  // the old function's texts are gone
    // A change to another catalogue function keeps the label; a name outside the catalogue clears
    // it.
    EXPECT_EQ(item->GetLabel(), "");
    EXPECT_EQ(T.Dial->GetDialString(3), "");
    // A catalogue name unlocks it again.
    item->SetFunctionName("Conference");
    EXPECT_FALSE(item->IsLocked());
    EXPECT_TRUE(item->IsValid());
}

TEST_F(KeysItem, SaveSkipsInvalidItems) {
    auto item = Loaded(5);
    EXPECT_EQ(item->GetParam(0), "102");
    item->SetParam(0, "999");
    EXPECT_FALSE(item->IsValid());
    // Saving an invalid item does nothing and raises no error. The same item can be corrected and
    // saved afterwards.
    item->Save("101", *T.Keys);
    EXPECT_EQ(T.Key("101", 5).Ext1, "102");

    item->SetParam(0, "103");
    item->SetLabel("Reception");
    EXPECT_TRUE(item->IsValid());
    item->Save("101", *T.Keys);
    TFBFbinData rec = T.Key("101", 5);
    EXPECT_EQ(rec.Ext1, "103");
    EXPECT_EQ(rec.BtnLabel, "Reception");
}

TEST_F(KeysItem, NewDialStringKeySaved) {
    auto item = Loaded(7);
    item->SetFunctionName("One touch");
    EXPECT_EQ(item->GetParam(0), "?");
    EXPECT_FALSE(item->IsValid());
    EXPECT_EQ(item->GetEditKind(1), 1);
    item->SetParam(0, "T0123");
    ASSERT_TRUE(item->IsValid());
    item->Save("101", *T.Keys);
    TFBFbinData rec = T.Key("101", 7);
    EXPECT_EQ(rec.FuncCode, fcOneTouch);
    // The stored key carries only the slot number; the digits are in the dial string table under
    // that number.
    EXPECT_EQ(rec.ParamW, 15);
    EXPECT_EQ(T.Dial->GetDialString(15), "T0123");

    auto again = Loaded(7);
    EXPECT_EQ(again->GetParam(0), "T0123");
}

TEST_F(KeysItem, CallParkThroughTheItem) {
    auto item = Loaded(8);
    item->SetFunctionName("Call park");
    item->SetParam(0, "Specific");
    EXPECT_EQ(item->GetParam(1), "Park area 0");
    EXPECT_EQ(item->GetEditKind(2), 2);
    item->SetParam(1, "Park area 42");
    ASSERT_TRUE(item->IsValid());
    item->Save("101", *T.Keys);
    TFBFbinData rec = T.Key("101", 8);
    EXPECT_EQ(rec.FuncCode, 50);
    EXPECT_EQ(rec.ParamB, 2);
    EXPECT_EQ(rec.ParamW, 42);

    item->SetParam(0, "Automatic");
    EXPECT_EQ(item->GetParam(1), "");
    item->Save("101", *T.Keys);
    rec = T.Key("101", 8);
    EXPECT_EQ(rec.ParamB, 1);
    // Going back to Automatic must overwrite the earlier area 42 with 65535, or the key would load
    // as locked, like key 3.
    EXPECT_EQ(rec.ParamW, 65535);
}

TEST_F(KeysItem, NoFreeSlotLeavesTheItemUnsaveable) {
    // Slot 3 is already taken by key 1, so after this loop no slot is free.
    for (int i = 0; i < T.Dial->SlotCount; ++i)
        if (i != 3) T.Dial->SetDialString(i, "1");
    auto item = Loaded(4);  // single CO, valid
    EXPECT_THROW(item->SetFunctionName("ISDN service"), std::runtime_error);
    // The failed change leaves the item invalid although it was valid before, which keeps Save
    // from writing a half-made key over the stored single CO.
    EXPECT_FALSE(item->IsValid());
    item->Save("101", *T.Keys);
    EXPECT_EQ(T.Key("101", 4).FuncCode, 3);
    EXPECT_EQ(T.Dial->GetDialString(0), "1");
}

TEST_F(KeysItem, EditKindsAndChoices) {
    auto item = Loaded(4);
    EXPECT_EQ(item->GetEditKind(0), 2);
    EXPECT_EQ(item->GetEditKind(1), 2);
    EXPECT_EQ(item->GetEditKind(2), 2);
    EXPECT_EQ(item->GetEditKind(3), 0);
    EXPECT_EQ(item->GetEditKind(4), 1);
    TStringList list;
    item->FillPickList(list, 0);
    EXPECT_EQ(list.size(), 46u);
    item->FillPickList(list, 1);
    EXPECT_EQ(list.size(), 128u);
    item->FillPickList(list, 2);
    EXPECT_EQ(list.front(), "Ring tone 01");
    // The label is typed, so it has no choices. The list still holds the ring tones here and must
    // be emptied.
    item->FillPickList(list, 4);
    EXPECT_TRUE(list.empty());
}

TEST_F(KeysItem, FreshItemHoldsNothingToSave) {
    TFlexBtn_VTRitem item(9, T.Registry);
    EXPECT_EQ(item.ButtonNumber(), 9);
    EXPECT_EQ(item.GetFunctionName(), "* Unknown function *");
    // Valid does not mean that there is something to save: without a catalogue function, Save
    // writes nothing.
    EXPECT_TRUE(item.IsValid());
    ByteString before = T.Keys->GetBlock(0);
    item.Save("101", *T.Keys);
    EXPECT_EQ(T.Keys->GetBlock(0), before);
    item.SetFunctionName("Not stored");
    item.SetLabel("Spare");
    item.Save("101", *T.Keys);
    EXPECT_EQ(T.Key("101", 9).BtnLabel, "Spare");
}

TEST_F(KeysItem, UpperKeysAndLabels) {
    TFlexBtn_VTRitem item(60, T.Registry);
    item.SetFunctionName("DSS");
    item.SetParam(0, "104");
    item.SetLabel("no label here");
    // The extension is first named here, as the item was never loaded. The unstorable label does
    // not hold back the function or the number.
    item.Save("102", *T.Keys);
    TFBFbinData rec = T.Key("102", 60);
    EXPECT_EQ(rec.FuncCode, 17);
    EXPECT_EQ(rec.Ext1, "104");
    EXPECT_EQ(rec.BtnLabel, "");  // keys above 48 have no label
}

}  // namespace
