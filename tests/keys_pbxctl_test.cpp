// pbxctl show keys / set-key / copy-keys against the simulated PBX over TCP/IP,
// which serves a generated programme (extensions, numbering, dial strings,
// NDSS keys and keys of every kind) from a state file.
#include <gtest/gtest.h>

#include <memory>

#include "flexbuttons/button_functions.h"
#include "flexbuttons/pbx_data_FlexBtns.h"
#include "simulator/programme_generator.h"
#include "support/file_text.h"
#include "support/pbxctl_against_sim.h"
#include "support/read_tables.h"
#include "tables/pbx_data_dial_strings.h"

using namespace pbx;
using pbx::test::Lines;
using pbx::test::ProgramResult;

namespace {

// Runs pbxctl commands against a simulated PBX and checks the result in two ways: through the text
// of show keys, and through the tables read by the library. Each test starts its own simulator and
// works on the first three generated extensions, choosing keys by what is shown rather than by
// fixed numbers. Tests of refused commands take a picture of the keys first and compare it
// afterwards, so that reading has to come before the command. The suite runs once for model 1 and
// once for model 4.
const char* Password = "2468";

// Column n of a tab-separated row; empty when the row has fewer.
std::string Field(const std::string& row, int n) {
    // Columns count from 0. For "4\tDSS\t102" and n = 1, the search finds the tab at 1 and moves
    // to 2; the next tab is at 5, so three characters, "DSS", are returned.
    size_t from = 0;
    for (int i = 0; i < n; ++i) {
        from = row.find('\t', from);
        if (from == std::string::npos) return {};
        ++from;
    }
    // In the last column no tab follows; the count is then huge and substr stops at the end of the
    // row.
    return row.substr(from, row.find('\t', from) - from);
}

// The programme as the PBX holds it, read through the library.
struct PbxTables : test::TPbxTables {
    PbxTables(int model, int port) : TPbxTables(model, port, Password) {}
    TFBFbinData Key(const std::string& ext, int b) {
        TFBFbinData rec(b);
        Registry.FlexButtons->GetButton(ext, b, rec);
        return rec;
    }
};

class KeysPbxctl : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // The model is part of the name, so the runs for the two models do not share one.
        Sim = std::make_unique<test::TProgrammedSim>("keys_pbxctl_" + Model(), GetParam(), 5, Password);
        // A fatal failure here ends SetUp and keeps the test body from running, so no test sees an
        // unset port or an empty extension list.
        ASSERT_TRUE(Sim->Start()) << Sim->Error();
        Port = Sim->Port();
        for (int i = 0; i < 3; ++i) Ext.push_back(GeneratedExtensionNumber(i));
    }
    void TearDown() override { Sim.reset(); }

    std::string Model() const { return std::to_string(GetParam()); }

    ProgramResult Ctl(const std::vector<std::string>& command) { return Sim->Ctl(command); }

    std::vector<std::string> ShowKeys(const std::string& ext) {
        ProgramResult r = Ctl({"show", "keys", ext});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return Lines(r.Out);
    }

    // A key of the extension that is not locked, other than `not`.
    int UnlockedKey(const std::vector<std::string>& shown, int not_ = 0) {
        for (size_t i = 1; i < shown.size(); ++i)
            if (shown[i].find("\tlocked") == std::string::npos && static_cast<int>(i) != not_)
                return static_cast<int>(i);
        // 0 means none was found; it cannot be mistaken for a key, since index 0 is the heading.
        return 0;
    }

    std::unique_ptr<test::TProgrammedSim> Sim;
    int Port = 0;
    std::vector<std::string> Ext;
};

TEST_P(KeysPbxctl, SetKeyIsShownOnAFreshConnection) {
    std::vector<std::string> before = ShowKeys(Ext[0]);
    // The heading and at least 36 keys.
    ASSERT_GE(before.size(), 37u);
    EXPECT_EQ(before[0], "#\tType\tParam 1\tParam 2\tParam 3\tLabel");
    int b = UnlockedKey(before);
    ASSERT_GT(b, 0);

    ProgramResult set = Ctl({"set-key", Ext[0], std::to_string(b), "Single CO", "CO 7", "Ring tone 03"});
    ASSERT_EQ(set.ExitCode, 0) << set.Err;

    std::vector<std::string> after = ShowKeys(Ext[0]);
    ASSERT_EQ(after.size(), before.size());
    // The command gives no label, so the old one must still be there. The two tabs before it in
    // the expected row enclose the empty Param 3.
    std::string label = Field(before[b], 5);
    for (size_t i = 0; i < after.size(); ++i) {
        if (static_cast<int>(i) == b)
            EXPECT_EQ(after[i], std::to_string(b) + "\tSingle CO\tCO 7\tRing tone 03\t\t" + label);
        else
            EXPECT_EQ(after[i], before[i]) << "row " << i;
    }

    // Excluding b keeps the second command from overwriting the key just checked.
    int d = UnlockedKey(after, b);
    ProgramResult touch = Ctl({"set-key", Ext[0], std::to_string(d), "One touch", "T123#"});
    ASSERT_EQ(touch.ExitCode, 0) << touch.Err;
    // 16 is the length of "\tOne touch\tT123#". With the digits of the key number added, the
    // comparison stops before the remaining columns.
    EXPECT_EQ(ShowKeys(Ext[0])[d].substr(0, std::to_string(d).size() + 16),
              std::to_string(d) + "\tOne touch\tT123#");
    PbxTables pbx(GetParam(), Port);
    TFBFbinData key = pbx.Key(Ext[0], d);
    EXPECT_EQ(key.FuncCode, fcOneTouch);
    EXPECT_EQ(pbx.Registry.DialStrings->GetDialString(key.ParamW), "T123#");
}

// A change refused before anything is sent exits 8 ("nothing was stored").
TEST_P(KeysPbxctl, SetKeyRefusesInvalidAndLockedKeys) {
    std::vector<std::string> before = ShowKeys(Ext[0]);
    int b = UnlockedKey(before);
    ProgramResult invalid = Ctl({"set-key", Ext[0], std::to_string(b), "DSS", "999"});
    EXPECT_EQ(invalid.ExitCode, 8);  // refused: nothing was sent
    EXPECT_NE(invalid.Err.find("parameter 1 '999'"), std::string::npos) << invalid.Err;
    ProgramResult choice = Ctl({"set-key", Ext[0], std::to_string(b), "Loop CO", "loud"});
    EXPECT_EQ(choice.ExitCode, 8);  // refused: nothing was sent
    EXPECT_NE(choice.Err.find("not a choice"), std::string::npos) << choice.Err;
    // This has the form of a ring tone but a number outside the list, and gets a different message
    // from "loud".
    ProgramResult range = Ctl({"set-key", Ext[0], std::to_string(b), "Loop CO", "Ring tone 31"});
    EXPECT_EQ(range.ExitCode, 8);  // refused: nothing was sent
    EXPECT_NE(range.Err.find("parameter 1 'Ring tone 31' is wrong"), std::string::npos) << range.Err;
    // A label where the PBX keeps none: model 1 has no labels, model 4 none above key 48.
    int unlabelled = b;
    // On model 1 the loop never runs and key b serves. On model 4 it takes the first unlocked key
    // from 49 up.
    for (size_t i = 49; GetParam() != 1 && i < before.size(); ++i)
        if (before[i].find("\tlocked") == std::string::npos) {
            unlabelled = static_cast<int>(i);
            break;
        }
    // If model 4 had no such key, b could be one that does hold a label, and the command would
    // rightly succeed.
    ASSERT_TRUE(GetParam() == 1 || unlabelled > 48);
    // Conference is acceptable by itself, so the label alone causes the refusal, and the function
    // must not be stored without it.
    ProgramResult label = Ctl({"set-key", Ext[0], std::to_string(unlabelled), "Conference", "--label", "Boss"});
    EXPECT_EQ(label.ExitCode, 8);  // refused: nothing was sent
    EXPECT_NE(label.Err.find("key " + std::to_string(unlabelled) + " has no label on this PBX (" +
                             (GetParam() == 1 ? "this model stores no key labels" : "labels are held for keys 1 to 48") + ")"),
              std::string::npos)
        << label.Err;
    EXPECT_EQ(ShowKeys(Ext[0]), before);

    // The generated programme holds keys the program does not represent.
    for (int e = 0; e < 3; ++e) {
        std::vector<std::string> shown = ShowKeys(Ext[e]);
        for (size_t i = 1; i < shown.size(); ++i) {
            if (shown[i].find("\tlocked") == std::string::npos) continue;
            ProgramResult locked = Ctl({"set-key", Ext[e], std::to_string(i), "Conference"});
            EXPECT_EQ(locked.ExitCode, 8);  // refused: nothing was sent
            EXPECT_NE(locked.Err.find("is locked"), std::string::npos) << locked.Err;
            EXPECT_EQ(ShowKeys(Ext[e]), shown);
            // One locked key is enough. Running out of keys fails below, so this case cannot be
            // skipped unnoticed.
            return;
        }
    }
    ADD_FAILURE() << "no locked key in the first three extensions";
}

TEST_P(KeysPbxctl, CopyKeysToAList) {
    ProgramResult copy = Ctl({"copy-keys", Ext[0], Ext[1] + "," + Ext[2]});
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err;
    std::vector<std::string> source = ShowKeys(Ext[0]);
    EXPECT_EQ(ShowKeys(Ext[1]), source);
    EXPECT_EQ(ShowKeys(Ext[2]), source);

    PbxTables pbx(GetParam(), Port);
    int dialKeys = 0;
    for (int b = 1; b <= pbx.Registry.FlexButtons->MaxButtons(); ++b) {
        TFBFbinData s = pbx.Key(Ext[0], b);
        // show keys prints the dialled text, not the slot, so the equal rows above cannot reveal
        // keys that share a slot. Each copy needs a slot of its own with the same text; otherwise,
        // editing one key would change the others.
        if (!UsesDialStringSlot(s.FuncCode)) continue;
        ++dialKeys;
        TFBFbinData t1 = pbx.Key(Ext[1], b), t2 = pbx.Key(Ext[2], b);
        EXPECT_NE(t1.ParamW, s.ParamW);
        EXPECT_NE(t2.ParamW, s.ParamW);
        EXPECT_NE(t1.ParamW, t2.ParamW);
        std::string text = pbx.Registry.DialStrings->GetDialString(s.ParamW);
        // Without this, three empty slots would pass as equal texts.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(pbx.Registry.DialStrings->GetDialString(t1.ParamW), text);
        EXPECT_EQ(pbx.Registry.DialStrings->GetDialString(t2.ParamW), text);
    }
    EXPECT_GT(dialKeys, 0) << "the source extension has no dial string key to copy";
}

TEST_P(KeysPbxctl, CopyKeysWithAnUnknownNumberChangesNothing) {
    std::vector<ByteString> before;
    {
        // The braces end this reader before the command runs; the blocks kept in before outlive
        // it.
        PbxTables pbx(GetParam(), Port);
        before = pbx.Registry.FlexButtons->Blocks;
        before.push_back(pbx.Registry.DialStrings->Blocks[0]);
    }
    // Valid numbers stand before and between the wrong ones, so a command that copied while still
    // checking the list would already have changed an extension. Both wrong numbers must be
    // reported together.
    ProgramResult copy = Ctl({"copy-keys", Ext[0], Ext[1] + ",999," + Ext[2] + ",1x"});
    EXPECT_EQ(copy.ExitCode, 8);  // refused: nothing was sent
    EXPECT_NE(copy.Err.find("Wrong extension(s): 999,1x"), std::string::npos) << copy.Err;
    PbxTables pbx(GetParam(), Port);
    // Raw blocks also reveal changes that show keys does not print, such as a dial string slot
    // taken for a copy and then left.
    std::vector<ByteString> after = pbx.Registry.FlexButtons->Blocks;
    after.push_back(pbx.Registry.DialStrings->Blocks[0]);
    EXPECT_TRUE(after == before);
}

// Model 1 stores no labels and model 4 stores them for keys 1 to 48, so both reasons for refusing
// a label are exercised. The lambda names the runs Model1 and Model4.
INSTANTIATE_TEST_SUITE_P(Models, KeysPbxctl, ::testing::Values(1, 4),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

}  // namespace
