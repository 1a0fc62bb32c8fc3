// Copying the keys of one extension to others.
#include <gtest/gtest.h>

#include <map>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/copy_buttons.h"
#include "flexbuttons/frame_FlexButtons_VTRitem.h"
#include "support/keys_tables.h"

using namespace pbx;
using pbx::test::KeysTables;

namespace {

const std::vector<std::string> AllExtensions = {"101", "102", "103", "104"};

class KeysCopy : public ::testing::Test {
protected:
    KeysCopy() {
        // 101: the source.
        Put("101", 1, fcOneTouch, 0, 3, "", "Speed");
        T.Dial->SetDialString(3, "123");
        Put("101", 2, 17, 0, 0, "102", "Colleague");
        Put("101", 3, 255, 7, 9, "", "");  // locked content is copied too
        Put("101", 4, fcISDNservice, 0, 5, "", "");
        T.Dial->SetDialString(5, "T9");
        Put("101", 40, 3, 4, 2, "", "");
        Put("101", 45, 50, 2, 12, "", "Park");
        // 102 and 103: keys about to be overwritten; 102 and 103 share slot 11.
        Put("102", 1, fcOneTouch, 0, 10, "", "");
        T.Dial->SetDialString(10, "555");
        Put("102", 4, fcISDNservice, 0, 11, "", "");
        Put("103", 4, fcISDNservice, 0, 11, "", "");
        T.Dial->SetDialString(11, "777");
        Put("102", 50, 17, 0, 0, "104", "");
    }

    void Put(const std::string& ext, int b, int code, int paramB, int paramW, const std::string& ext1,
             const std::string& label) {
        T.PutKey(ext, b, code, paramB, paramW);
        TFBFbinData rec = T.Key(ext, b);
        rec.Ext1 = ext1;
        rec.BtnLabel = label;
        T.Keys->SetButton(ext, b, rec);
    }

    // Every key of `target` holds what the same key of `source` holds, as
    // the grid shows it and in its code and parameters; dial string keys each
    // with a slot of their own holding the same text. (A key without a number
    // keeps the number bytes it had: the record's number field is written only
    // for a number.)
    void ExpectSameKeys(const std::string& source, const std::string& target) {
        SCOPED_TRACE(source + " -> " + target);
        for (int b = 1; b <= T.Keys->MaxButtons(); ++b) {
            TFBFbinData s = T.Key(source, b), t = T.Key(target, b);
            EXPECT_EQ(t.FuncCode, s.FuncCode) << "key " << b;
            EXPECT_EQ(t.ParamB, s.ParamB) << "key " << b;
            EXPECT_EQ(t.BtnLabel, s.BtnLabel) << "key " << b;
            if (UsesDialStringSlot(s.FuncCode)) {
                EXPECT_NE(t.ParamW, s.ParamW) << "key " << b;
                EXPECT_EQ(T.Dial->GetDialString(t.ParamW), T.Dial->GetDialString(s.ParamW)) << "key " << b;
            } else {
                EXPECT_EQ(t.ParamW, s.ParamW) << "key " << b;
            }
            TFlexBtn_VTRitem si(b, T.Registry), ti(b, T.Registry);
            si.Load(source, *T.Keys);
            ti.Load(target, *T.Keys);
            EXPECT_EQ(ti.GetFunctionName(), si.GetFunctionName()) << "key " << b;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(ti.GetParam(i), si.GetParam(i)) << "key " << b << " param " << i;
            EXPECT_EQ(ti.IsLocked(), si.IsLocked()) << "key " << b;
        }
    }

    // How many keys refer to each dial string slot.
    std::map<int, int> References() {
        std::map<int, int> refs;
        for (const std::string& ext : AllExtensions)
            for (int b = 1; b <= T.Keys->MaxButtons(); ++b) {
                TFBFbinData rec = T.Key(ext, b);
                if (UsesDialStringSlot(rec.FuncCode)) ++refs[rec.ParamW];
            }
        return refs;
    }

    // Every slot holding a string is referred to by exactly one key.
    void ExpectNoOrphanedOrSharedSlot() {
        std::map<int, int> refs = References();
        for (int slot : T.UsedDialSlots()) EXPECT_EQ(refs[slot], 1) << "slot " << slot;
    }

    std::vector<ByteString> Snapshot() const {
        return {T.Keys->GetBlock(0), T.Keys->GetBlock(1), T.Keys->GetBlock(2), T.Dial->GetBlock(0)};
    }

    KeysTables T;
};

TEST_F(KeysCopy, CopyToOneExtension) {
    CopyButtons(T.Registry, "101", "102");
    ExpectSameKeys("101", "102");
    EXPECT_EQ(T.Dial->GetDialString(10), "");     // 102's own slot was given back
    EXPECT_EQ(T.Dial->GetDialString(11), "777");  // still 103's
    EXPECT_EQ(T.Key("103", 4).ParamW, 11);
    EXPECT_EQ(T.Key("102", 3).FuncCode, 255);
    EXPECT_EQ(T.Key("102", 50).FuncCode, 0);  // the source's empty key overwrites
    EXPECT_EQ(T.UsedDialSlots().size(), 5u);  // 101's two, 102's two copies, 103's
    std::map<int, int> refs = References();
    EXPECT_EQ(refs[11], 1);
}

TEST_F(KeysCopy, CopyToAListSkipsTheSource) {
    ByteString source0 = T.Keys->GetBlock(0);
    CopyButtonsToList(T.Registry, "101", {"102", "101", "103"});
    ExpectSameKeys("101", "102");
    ExpectSameKeys("101", "103");
    EXPECT_EQ(T.Key("101", 1).ParamW, 3);
    EXPECT_EQ(T.Key("101", 4).ParamW, 5);
    EXPECT_EQ(T.Dial->GetDialString(10), "");
    EXPECT_EQ(T.Dial->GetDialString(11), "");  // its last key was overwritten
    ExpectNoOrphanedOrSharedSlot();
    EXPECT_EQ(T.UsedDialSlots().size(), 6u);
}

TEST_F(KeysCopy, UnknownTargetsCopyNothing) {
    EXPECT_EQ(UnknownExtensions(T.Registry, {"102", "999", "103", "10"}), (std::vector<std::string>{"999", "10"}));
    auto before = Snapshot();
    try {
        CopyButtonsToList(T.Registry, "101", {"102", "999", "103", "10"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Wrong extension(s): 999,10");
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(KeysCopy, NoExtensionNoCopy) {
    auto before = Snapshot();
    EXPECT_THROW(CopyButtons(T.Registry, "", "102"), std::runtime_error);
    EXPECT_THROW(CopyButtons(T.Registry, "101", "999"), std::runtime_error);
    EXPECT_THROW(CopyButtons(T.Registry, "199", "102"), std::runtime_error);
    CopyButtons(T.Registry, "101", "101");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(KeysCopy, NoFreeSlotKeepsTheOverwrittenKeyWhole) {
    for (int i = 0; i < T.Dial->SlotCount; ++i)
        if (T.Dial->GetDialString(i).empty()) T.Dial->SetDialString(i, "1");
    // Key 1 finds no slot: its own slot 10 is not free while the key being
    // overwritten still refers to it.
    try {
        CopyButtons(T.Registry, "101", "102");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TDialStrings.GetEmptySlot -- no more free slots");
    }
    TFBFbinData key1 = T.Key("102", 1), key4 = T.Key("102", 4);
    EXPECT_EQ(key1.FuncCode, fcOneTouch);
    EXPECT_EQ(key1.ParamW, 10);
    EXPECT_EQ(T.Dial->GetDialString(10), "555");
    EXPECT_EQ(key4.FuncCode, fcISDNservice);
    EXPECT_EQ(key4.ParamW, 11);
    EXPECT_EQ(T.Dial->GetDialString(11), "777");
}

TEST_F(KeysCopy, OnlyTheModelsKeysAreCopied) {
    KeysTables small(1, {"101", "102"});
    small.PutKey("101", 36, 48, 0, 0);
    CopyButtons(small.Registry, "101", "102");
    EXPECT_EQ(small.Keys->MaxButtons(), 36);
    EXPECT_EQ(small.Key("102", 36).FuncCode, 48);
}

}  // namespace
